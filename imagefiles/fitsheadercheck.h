#pragma once
// The header pre-check that the combining tools run over their files: all
// must be readable FITS images of one size.
#include <cstddef>
#include <string>
#include <vector>

namespace nj::imagefiles {

inline constexpr std::size_t maxFitsBatchFiles = 200;
inline constexpr const char* tooManyFilesText =
    "The maximum number of files selected must not exceed 200 - any remaining files are ignored";
// "%d" is the code of the check.
inline constexpr const char* incompatibleFilesText =
    "One or more selected files are not compatible (code %d)";
inline constexpr const char* incompatibleOrIncompleteText =
    "One or more selected files are not compatible or omit essential header information (code "
    "%d)";

struct FitsHeaderCheck {
    // 0 when all files fit; otherwise a FitsStatus code: 1 no file, 2 SIMPLE,
    // 4 NAXIS, 5 NAXIS1 (also missing), 6 NAXIS2 (also missing), 9 a file that
    // cannot be read or has no END card. Size mismatch: 7, or 8 when
    // requireExposure; a missing or unreadable EXPTIME: 7.
    int code = 0;
    int width = 0;  // the common size (that of the first file)
    int height = 0;
    std::vector<double> exposures;   // EXPTIME of each file checked, when requireExposure
    std::vector<std::string> paths;  // the files that were checked
};

// Only the first maxFitsBatchFiles paths are looked at (the caller shows
// tooManyFilesText); with colourImages only names with "(red)" count.
FitsHeaderCheck checkFitsHeader(const std::vector<std::string>& paths, bool colourImages,
                                bool requireExposure);

}  // namespace nj::imagefiles
