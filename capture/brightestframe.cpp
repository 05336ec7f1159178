/*
 * Keeps a running maximum over the frames offered.
 */
#include "capture/brightestframe.h"

namespace nj::capture {

bool BrightestFrame::offer(int index, std::uint64_t brightness) {
    // Testing winner_ first lets an opening frame of brightness 0 win.
    if (winner_ && brightness <= brightness_) return false;
    winner_ = index;
    brightness_ = brightness;
    return true;
}

}  // namespace nj::capture
