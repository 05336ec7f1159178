/*
 * Writes a file under a temporary name beside its target and moves it into place only when
 * complete. The constructor opens the temporary, write(), writeUncached() or stream() fill it, and
 * commit() syncs, closes, renames and then syncs the directory; without a successful commit the
 * destructor removes the temporary. The first error is kept and makes later writes and the commit
 * fail. Separately, removeStaleTemporaries() deletes what ended processes left behind, going by
 * the pid in the name.
 */
#include "common/atomicfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>

namespace nj::common {

namespace {

// ".nightjar-<pid>-<n>[tag].part": short, hidden, and it tells which
// process wrote it, so a later run can tell a stale one from one being
// written. A tag is a dot and letters (".avi", ".ser").
constexpr std::string_view temporaryPrefix = ".nightjar-";
constexpr std::string_view temporarySuffix = ".part";
// The scratch bitmap used to go through "tempgrab.bmp.tmp<pid>".
constexpr std::string_view oldScratchPrefix = "tempgrab.bmp.tmp";

// Renaming onto a symbolic link would replace the link itself, so the path is resolved first; if
// that fails it is used as given.
std::string resolvedTarget(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        auto real = std::filesystem::weakly_canonical(path, error);
        if (!error) return real.string();
    }
    return path;
}

// Keeps the slash so that a name can be appended directly: "a/b.txt" gives "a/", a bare "b.txt"
// gives an empty string.
std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The pid a name of ours carries, or 0.
pid_t pidInName(std::string_view name) {
    std::string_view digits;
    // ".nightjar-123-4.avi.part" is cut to "123-4.avi"; the tag "avi" and the counter "4" are
    // checked, and "123" is left as the pid. The match is strict because a name that passes may be
    // deleted.
    if (name.starts_with(temporaryPrefix) && name.ends_with(temporarySuffix)) {
        name.remove_prefix(temporaryPrefix.size());
        name.remove_suffix(temporarySuffix.size());
        const std::size_t dash = name.find('-');
        if (dash == std::string_view::npos) return 0;
        std::string_view counter = name.substr(dash + 1);
        if (const std::size_t dot = counter.find('.'); dot != std::string_view::npos) {
            const std::string_view tag = counter.substr(dot + 1);
            if (tag.empty() ||
                tag.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos)
                return 0;
            counter = counter.substr(0, dot);
        }
        if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos)
            return 0;
        digits = name.substr(0, dash);
    } else if (name.starts_with(oldScratchPrefix)) {
        digits = name.substr(oldScratchPrefix.size());
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // Digits too large for pid_t end here as 0, which processGone() never takes for an ended
    // process.
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return pid;
}

std::atomic<FileSyncFunction> fileSync{nullptr};

int syncToDisk(int fd) {
    // Loaded once, so that the test and the call see the same pointer even if it is changed
    // meanwhile.
    const FileSyncFunction sync = fileSync.load();
    return sync ? sync(fd) : ::fsync(fd);
}

// Signal 0 delivers nothing and only probes. ESRCH alone means gone, since EPERM comes from a live
// process of another user; pid 0 would address the caller's own process group.
bool processGone(pid_t pid) {
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target, const AtomicFileOptions& options)
    : target_(resolvedTarget(target)), options_(options) {
    static std::atomic<unsigned> counter{0};
    // A file being replaced keeps its permissions; the temporary is private
    // until it has them, since it may hold what the old file protected.
    struct stat old {};
    const bool replacing = options_.replaceExisting && !options_.forceMode &&
                           ::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const std::string directory = directoryOf(target_);
    // O_EXCL refuses a name that exists, so EEXIST moves on to the next counter value, while other
    // errors end the loop. The counter is shared across the process, which keeps files written at
    // the same time apart.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = directory + std::string(temporaryPrefix) + std::to_string(::getpid()) +
                           "-" + std::to_string(counter++) + std::string(options_.tag) +
                           std::string(temporarySuffix);
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     replacing || options_.forceMode ? 0600 : options_.mode);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            // fchmod sets the exact mode, while the one given to open is reduced by the umask. A
            // failure here leaves the file open but the error recorded, so writing and committing
            // are refused.
            if (replacing && ::fchmod(fd_, old.st_mode & 07777) != 0) fail();
            if (options_.forceMode && ::fchmod(fd_, options_.mode & 07777) != 0) fail();
            return;
        }
        if (errno != EEXIST) break;
    }
    error_ = errno;
}

AtomicFile::~AtomicFile() {
    // fdopen handed the descriptor to the stream, so only one of the two may be closed.
    if (stream_)
        std::fclose(stream_);
    else if (fd_ >= 0)
        ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

// Keeps the earliest error, with EIO standing in when errno is 0, so a failure cannot leave error_
// at 0.
bool AtomicFile::fail() {
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    return false;
}

bool AtomicFile::write(const void* data, std::size_t size) {
    if (fd_ < 0 || error_ != 0) return fail();
    // Data of arbitrary address and length does not suit O_DIRECT, so the flag left on by
    // writeUncached() is cleared first.
    if (uncached_ && !setUncached(false)) return fail();
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail();
        }
        if (n == 0) {
            errno = EIO;
            return fail();
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Changes only O_DIRECT among the descriptor's flags; uncached_ follows only on success, so it
// matches the descriptor's real state.
bool AtomicFile::setUncached(bool on) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) != 0)
        return false;
    uncached_ = on;
    return true;
}

bool AtomicFile::writeUncached(const void* data, std::size_t size) {
    if (fd_ < 0 || error_ != 0) return fail();
    const char* p = static_cast<const char*>(data);
    // O_DIRECT needs an aligned address and size, and mixing it with a stdio stream is ruled out;
    // other blocks go straight to write(). A refusal is remembered, so that later blocks do not
    // try again.
    const bool suits = !stream_ && reinterpret_cast<std::uintptr_t>(p) % uncachedAlignment == 0 &&
                       size % uncachedAlignment == 0;
    if (suits && !uncached_ && !uncachedRefused_ && !setUncached(true)) uncachedRefused_ = true;
    while (uncached_ && suits && size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        // Refused (EINVAL: not on this file system or at this alignment),
        // cut short or failed: the rest goes the ordinary way, which also
        // reports a failure as write() does.
        if (n <= 0) {
            if (errno == EINVAL) uncachedRefused_ = true;
            break;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        // A short write can leave a remainder that is no longer a multiple of the alignment;
        // write() takes it from there.
        if (size % uncachedAlignment != 0) break;
    }
    return size == 0 || write(p, size);
}

std::FILE* AtomicFile::stream() {
    if (!stream_ && fd_ >= 0) {
        stream_ = ::fdopen(fd_, "wb");
        if (!stream_) fail();
    }
    return stream_;
}

// Without replaceExisting an existing target must make the move fail. The kernel decides that in
// one step, where a separate check would let another process create the file in between.
bool AtomicFile::moveToTarget() {
    if (options_.replaceExisting) return ::rename(temporary_.c_str(), target_.c_str()) == 0;
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: a hard link fails on an existing name as well.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(temporary_.c_str(), target_.c_str()) != 0) return false;
    ::unlink(temporary_.c_str());
    return true;
}

bool AtomicFile::commit() {
    if (fd_ < 0 || error_ != 0) return fail();
    // Bytes still in the stdio buffer must reach the descriptor before it is synced.
    if (stream_ && (std::fflush(stream_) != 0 || std::ferror(stream_))) return fail();
    // On disk before the rename, or a crash could leave an empty file
    // under the target's name.
    const bool synced = syncToDisk(fd_) == 0 || fail();
    // Closed even when the sync failed, and both handles are cleared whatever the result, so the
    // destructor cannot close them twice.
    const bool closed = (stream_ ? std::fclose(stream_) : ::close(fd_)) == 0 || fail();
    stream_ = nullptr;
    fd_ = -1;
    if (!synced || !closed) return false;
    if (!moveToTarget()) return fail();
    // The temporary name is gone now; clearing it leaves the destructor nothing to unlink.
    temporary_.clear();
    const std::string directory = directoryOf(target_);
    // A failure to open or sync the directory does not change the result, as the file is already
    // in place.
    const int dirFd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        syncToDisk(dirFd);  // makes the rename itself durable
        ::close(dirFd);
    }
    return true;
}

void setFileSyncFunction(FileSyncFunction sync) {
    fileSync.store(sync);
}

bool writeFileAtomically(const std::string& path, std::string_view text) {
    AtomicFile file(path);
    const bool ok = file.write(text) && file.commit();
    if (!ok) errno = file.error();
    return ok;
}

int removeStaleTemporaries(const std::string& directory) {
    std::error_code error;
    std::filesystem::directory_iterator it(directory, error);
    if (error) return 0;
    int removed = 0;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // Foreign names give pid 0 and are skipped, as are those of this process and of others
        // still running.
        if (!processGone(pidInName(name))) continue;
        struct stat info {};
        const std::string path = entry.path().string();
        // Never through a link, and only our own files.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != ::getuid()) {
            continue;
        }
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

}  // namespace nj::common
