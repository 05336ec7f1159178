/*
 * Builds the complete new content of a report in memory, then hands it to
 * common::writeFileAtomically in a single call.
 */
#include "calibration/reportfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "common/atomicfile.h"

namespace nj::calibration {

bool writeReportFile(const std::string& path, std::string_view text, bool append) {
    struct stat existing {};
    // Any stat failure counts as absent, so appending then writes the text alone.
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    // A report the user made read-only stays as it is.
    if (exists && ::access(path.c_str(), W_OK) != 0) return false;
    std::string kept;
    if (append && exists) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        std::ostringstream buffer;
        buffer << in.rdbuf();
        kept = buffer.str();
    }
    // Without append kept is still empty here, so the text replaces the old report.
    kept += text;
    return common::writeFileAtomically(path, kept);
}

}  // namespace nj::calibration
