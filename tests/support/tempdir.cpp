/*
 * Creates a uniquely named directory and removes its whole tree on destruction, ignoring errors
 * because a destructor must not throw.
 */
#include "tests/support/tempdir.h"

#include <stdlib.h>

#include <stdexcept>

namespace nj::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "nj-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace nj::test
