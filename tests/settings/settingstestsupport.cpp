/*
 * Reads and writes whole files in binary mode, so that line ends and zero bytes pass unchanged
 * between a test and the disk.
 */
#include "tests/settings/settingstestsupport.h"

#include <fstream>
#include <iterator>

namespace nj::test {

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeWholeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace nj::test
