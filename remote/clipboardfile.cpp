#include "remote/clipboardfile.h"

#include "common/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace nj::remote {

namespace {

// A clipboard text is short; anything longer is not ours.
constexpr off_t maxClipboardBytes = 64 * 1024;

}  // namespace

std::string clipboardFilePath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    return std::string(runtime) + "/" + clipboardFileName;
}

bool writeClipboardFile(const std::string& text) {
    const std::string path = clipboardFilePath();
    if (path.empty()) return false;
    // User-only, whatever a file put there by someone else allowed.
    common::AtomicFile out(path, {.mode = S_IRUSR | S_IWUSR, .forceMode = true});
    return out.write(text) && out.commit();
}

std::optional<std::string> readClipboardFile() {
    const std::string path = clipboardFilePath();
    if (path.empty()) return std::nullopt;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    // fstat looks at the file already opened, so what is checked is what is read, even if the path
    // is replaced meanwhile. A size of exactly 65536 bytes still passes.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & (S_IRWXG | S_IRWXO)) == 0 && info.st_size <= maxClipboardBytes) {
        std::string content(static_cast<std::size_t>(info.st_size), '\0');
        const ssize_t got = read(fd, content.data(), content.size());
        if (got >= 0) {
            // Cuts off the zero padding if fewer bytes came than the size promised. An empty file
            // gives an empty text, not nullopt.
            content.resize(static_cast<std::size_t>(got));
            text = std::move(content);
        }
    }
    close(fd);
    return text;
}

void removeClipboardFile() {
    const std::string path = clipboardFilePath();
    if (!path.empty()) unlink(path.c_str());
}

}  // namespace nj::remote
