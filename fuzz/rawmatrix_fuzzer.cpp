// ".mix" colour matrix files.
#include <cstddef>
#include <cstdint>

#include "capture/rawmatrixfile.h"
#include "fuzz/fuzzinputfile.h"

// The matrix starts zeroed on each run, so values read from one input cannot carry over into the
// next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static nj::fuzz::FuzzInputFile file(".mix");
    nj::capture::ColourMatrix matrix{};
    nj::capture::readRawMatrixFile(file.write(data, size), matrix);
    return 0;
}
