#include "bench/calibrationreference.h"

namespace nj::bench {

// The rules written the plain way: indexed vectors, one pixel at a time.
void referenceCalibrate(std::vector<std::int32_t>& image, const std::vector<std::int32_t>& dark,
                        const std::vector<std::int32_t>& flat, double mean) {
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = dark[i] < image[i] ? image[i] - dark[i] : 0;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (flat[i] <= 0) {
            image[i] = 0;
        } else {
            image[i] = static_cast<std::int32_t>(image[i] * mean / flat[i]);
        }
    }
}

}  // namespace nj::bench
