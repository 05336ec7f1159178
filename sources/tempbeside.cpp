/*
 * Makes a file with an unused name in the target's own directory, then syncs it and puts it in the
 * target's place. Sharing the directory keeps both names on one file system, which a rename needs.
 * The caller keeps the descriptor open across both steps, and still has to close it.
 */
#include "sources/tempbeside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace nj::sources {

int createTemporaryBeside(const std::string& target, const std::string& suffix, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    // A name already taken moves on to the next counter value; other errors end the search at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = directory + ".nightjar-" + std::to_string(::getpid()) + "-" +
               std::to_string(counter.fetch_add(1)) + suffix;
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool moveIntoPlace(int fd, const std::string& temporary, const std::string& target,
                   bool replaceExisting) {
    struct stat old {};
    if (replaceExisting && ::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
    // The data must be on disk before the name changes, or a crash could leave an incomplete file
    // under the target name.
    if (::fsync(fd) != 0) return false;
    if (replaceExisting) return ::rename(temporary.c_str(), target.c_str()) == 0;
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // File systems without the flag: a hard link fails on an existing name as well.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(temporary.c_str(), target.c_str()) != 0) return false;
    ::unlink(temporary.c_str());
    return true;
}

}  // namespace nj::sources
