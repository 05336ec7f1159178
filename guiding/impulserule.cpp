/*
 * Scales the impulse length within its limits: with 50 and 250, 100 becomes 120 or 80.
 */
#include "guiding/impulserule.h"

#include <algorithm>

namespace nj::guiding {

int adaptImpulse(int length, int sign, int lastSign, int minImpulse, int maxImpulse) {
    if (sign == lastSign) {
        const int longer = static_cast<int>(length * 1.2);
        // 4 * 1.2 truncates to 4, which would never grow.
        return std::min(longer == length ? length + 1 : longer, maxImpulse);
    }
    return std::max(static_cast<int>(length * 0.8), minImpulse);
}

}  // namespace nj::guiding
