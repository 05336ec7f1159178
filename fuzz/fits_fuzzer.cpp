// FITS files as the image loader and the header pre-check of the combining
// tools read them.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinputfile.h"
#include "fuzz/quiethost.h"
#include "imagefiles/fitsheadercheck.h"
#include "imagefiles/fitsreader.h"
#include "imagefiles/workingimage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static nj::fuzz::FuzzInputFile file(".fit");
    static nj::fuzz::QuietPrompts prompts;
    static const nj::fuzz::FixedClocks clocks;
    const std::string& path = file.write(data, size);

    nj::imagefiles::WorkingImage image;
    nj::imagefiles::readFitsFile(image, path, prompts, clocks);
    nj::imagefiles::checkFitsHeader({path}, false, true);
    return 0;
}
