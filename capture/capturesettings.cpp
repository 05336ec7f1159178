/*
 * Appends a '/' to a directory unless it already ends in one.
 */
#include "capture/capturesettings.h"

namespace nj::capture {

std::string withTrailingSeparator(std::string directory) {
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace nj::capture
