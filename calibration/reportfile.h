#pragma once
// Text reports the user keeps (histogram, star list): written under a
// temporary name in the same folder and renamed over the target once on
// disk, so a failed write never leaves a cut-off report behind. Appending
// keeps the existing text by writing it first into the new file.
#include <string>
#include <string_view>

namespace nj::calibration {

// False on failure, errno says why; the target is then unchanged.
bool writeReportFile(const std::string& path, std::string_view text, bool append);

}  // namespace nj::calibration
