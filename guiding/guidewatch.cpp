/*
 * Turns each measured shift into at most one notice, comparing its larger axis with the search
 * range and with the previous error.
 */
#include "guiding/guidewatch.h"

#include <algorithm>
#include <cstdlib>

namespace nj::guiding {

void GuideWatch::reset() {
    lost_ = false;
    divergingSaid_ = false;
    lastError_ = -1;
    growing_ = 0;
}

std::optional<std::string> GuideWatch::measured(int dx, int dy) {
    const int error = std::max(std::abs(dx), std::abs(dy));
    const bool onEdge = error >= range_;
    // The first shift after a reset cannot count, as lastError_ is -1. Errors 1, 2, 3, 4 bring
    // growing_ to 3 at the fourth.
    growing_ = (lastError_ >= 0 && error > lastError_) ? growing_ + 1 : 0;
    if (error < lastError_) divergingSaid_ = false;
    lastError_ = error;

    if (onEdge) {
        const bool firstTime = !lost_;
        lost_ = true;
        if (firstTime) return std::string(guideStarLostNotice);
        return std::nullopt;
    }
    lost_ = false;
    if (growing_ >= growingCorrections && error >= divergingErrorPixels && !divergingSaid_) {
        divergingSaid_ = true;
        return std::string(guideDivergingNotice);
    }
    return std::nullopt;
}

}  // namespace nj::guiding
