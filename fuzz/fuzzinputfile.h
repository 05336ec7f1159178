#pragma once
// The readers under test take a path, so each run's input goes to a file.
// One file per process, rewritten in place for every input and removed at
// exit; it lives in $TMPDIR so that parallel fuzzers never share it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace nj::fuzz {

class FuzzInputFile {
  public:
    // suffix: the extension readers that look at names expect (".avi").
    explicit FuzzInputFile(const char* suffix);
    ~FuzzInputFile();
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    // Replaces the file's contents; returns its path.
    const std::string& write(const std::uint8_t* data, std::size_t size);

  private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace nj::fuzz
