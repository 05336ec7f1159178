#pragma once
// ".mix" files: the 15 coefficients of the raw colour matrix as text, one
// per line with six decimals, red row first, each row p1..p4 then the
// constant.
#include <string>
#include <string_view>

#include "capture/demosaic.h"

namespace nj::capture {

// The file's whole text.
std::string rawMatrixText(const ColourMatrix& matrix);
// Reads the first 15 lines in file order. A line that holds no finite
// number leaves its coefficient as it was, and so do missing lines.
void parseRawMatrixText(std::string_view text, ColourMatrix& matrix);

// False (matrix unchanged) when the file cannot be read.
bool readRawMatrixFile(const std::string& path, ColourMatrix& matrix);
// Written under a temporary name and renamed over the target, so a failed
// write leaves an existing file as it was. False on any failure.
bool writeRawMatrixFile(const std::string& path, const ColourMatrix& matrix);

}  // namespace nj::capture
