/*
 * Keeps one temporary file per object and replaces its contents on each write, aborting the
 * process on an error, because going on would test the wrong input.
 */
#include "fuzz/fuzzinputfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace nj::fuzz {

FuzzInputFile::FuzzInputFile(const char* suffix) {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/nj-fuzz-XXXXXX" + suffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkstemps fills in the X's in place, so it needs a writable, terminated buffer; the suffix
    // length tells it where they end.
    name.push_back('\0');
    fd_ = mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
    if (fd_ < 0) {
        std::perror("nj-fuzz: cannot create the input file");
        std::abort();
    }
    path_ = name.data();
}

FuzzInputFile::~FuzzInputFile() {
    close(fd_);
    unlink(path_.c_str());
}

const std::string& FuzzInputFile::write(const std::uint8_t* data, std::size_t size) {
    // A failed write would fuzz the previous input again without notice.
    if (ftruncate(fd_, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        // pwrite may write less than asked, so the loop resumes at done; explicit offsets need no
        // rewind.
        const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    return path_;
}

}  // namespace nj::fuzz
