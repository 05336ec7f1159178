/*
 * Normalises a directory text so that file names can be appended.
 */
#include "common/capturesettings.h"

namespace nj::common {

std::string withTrailingSeparator(std::string directory) {
    if (directory.empty() || directory.back() != '/') directory += '/';
    return directory;
}

}  // namespace nj::common
