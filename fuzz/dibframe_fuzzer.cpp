// The scratch bitmap through which frame sources hand over their frames.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinputfile.h"
#include "imagefiles/dibframe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static nj::fuzz::FuzzInputFile file(".bmp");
    nj::imagefiles::readDibFile(file.write(data, size));
    return 0;
}
