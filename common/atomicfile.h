#pragma once
// Files users keep are written under a temporary name in the target's folder
// and renamed over the target only once complete and on disk, so a failed
// or interrupted write never leaves a cut-off file in place of a good one.
#include <cstdio>
#include <string>
#include <string_view>

namespace nj::common {

struct AtomicFileOptions {
    // Permissions of a new file, before the umask. A file that is replaced
    // keeps its own, unless forceMode (files that must stay user-only).
    unsigned mode = 0666;
    bool forceMode = false;
    // False: commit() refuses (EEXIST) when the target's name has been
    // taken meanwhile, and never replaces what is there.
    bool replaceExisting = true;
    // Put in the temporary's name before ".part" (".avi"), for people who
    // look in the folder; the clean-up knows every such name.
    std::string_view tag = {};
};

class AtomicFile {
  public:
    // Creates the temporary beside the target (a symbolic link as target is
    // followed to the file it names). isOpen() tells whether that worked.
    explicit AtomicFile(const std::string& target, const AtomicFileOptions& options = {});
    ~AtomicFile();  // drops the temporary unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Writes everything; false (error() says why) after any failure.
    bool write(const void* data, std::size_t size);
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    // The same, past the page cache (O_DIRECT) where the file system allows
    // it: for large files, which commit() syncs at once anyway, so that no
    // cache page is allocated, cleared, copied into and written back. The
    // data must start at an uncachedAlignment boundary in memory, and its
    // size and everything written before be multiples of it; what does not
    // suit, or what the file system refuses so, is written as write() does.
    static constexpr std::size_t uncachedAlignment = 4096;
    bool writeUncached(const void* data, std::size_t size);
    // The temporary as a stdio stream, for writers that need one (libjpeg);
    // nullptr when not open. Use either the stream or write(), not both.
    std::FILE* stream();
    // The temporary's descriptor, for writers that write at offsets; -1 when
    // not open. Not to be closed by the caller.
    int descriptor() const { return fd_; }
    // Flushes the data to disk and renames the temporary over the target
    // (or, without replaceExisting, to the target's name while it is free).
    bool commit();
    // errno of the first failure, 0 while none.
    int error() const { return error_; }
    const std::string& target() const { return target_; }

  private:
    bool fail();
    bool moveToTarget();
    bool setUncached(bool on);

    std::string target_;
    std::string temporary_;
    AtomicFileOptions options_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;  // owns fd_ once made
    int error_ = 0;
    bool uncached_ = false;         // O_DIRECT is set on fd_
    bool uncachedRefused_ = false;  // the file system does not take it
};

// What flushes a file or folder to disk in commit() (fsync unless set):
// 0, or -1 with errno. For measuring the program on a slow card; nullptr
// puts fsync back. Applies to every thread from the next commit on.
using FileSyncFunction = int (*)(int fd);
void setFileSyncFunction(FileSyncFunction sync);

// The whole text as the new content of path; false (errno set) on failure.
bool writeFileAtomically(const std::string& path, std::string_view text);

// Removes temporaries that a killed run of this program left in the folder:
// our own naming (".nightjar-<pid>-<n>[tag].part"), owned by this user, of
// a process that no longer runs.
// Returns how many were removed.
int removeStaleTemporaries(const std::string& directory);

}  // namespace nj::common
