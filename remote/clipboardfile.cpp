/*
 * Keeps a clipboard text in a file in the user's runtime folder. Writing goes through a temporary
 * file and a rename, so a reader finds either the old text or the whole new one. Reading accepts
 * only a regular file that belongs to this user and is closed to everyone else. Without
 * XDG_RUNTIME_DIR there is no path: writing fails, reading gives nothing and removing does
 * nothing.
 */
#include "remote/clipboardfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace nj::remote {

namespace {

// A clipboard text is short; anything longer is not ours.
constexpr off_t maxClipboardBytes = 64 * 1024;

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string clipboardFilePath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return {};
    return std::string(runtime) + "/" + clipboardFileName;
}

bool writeClipboardFile(const std::string& text) {
    const std::string path = clipboardFilePath();
    if (path.empty()) return false;
    std::random_device random;
    const std::string temporary = path + ".tmp" + std::to_string(random());
    // O_EXCL refuses a name that already exists. The owner-only mode matters to readClipboardFile,
    // which rejects a file with any group or other permission.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    // The data is flushed before the rename, so the final name is not given to a file whose
    // contents are still unwritten.
    const bool written = writeAll(fd, text) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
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
