/*
 * Matches an image to a saved patch of pixel values by least squares over whole-pixel shifts, then
 * adds the shifted image into the stack planes. takeReferencePatch comes first, findPatchOffset
 * compares a later image with its patch, and the offset found goes to addShiftedIntoStack. Patch
 * and image have to be read with the same dark, or its level enters every difference. Only
 * planeRed decides the shift, while the adding covers all channels.
 */
#include "capture/alignedstack.h"

namespace nj::capture {

namespace {

bool inside(const imagefiles::WorkingImage& image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.imageWidth && y < image.imageHeight;
}

double valueAt(const imagefiles::WorkingImage& image, const std::vector<std::int32_t>* dark, int x,
               int y) {
    const std::size_t i = static_cast<std::size_t>(y) * image.imageWidth + x;
    double value = image.planeRed[i];
    // Pixels beyond the end of a shorter dark are used uncorrected.
    if (dark && i < dark->size()) value -= (*dark)[i];
    return value;
}

}  // namespace

ReferencePatch takeReferencePatch(const imagefiles::WorkingImage& image, int x, int y, int halfSize,
                                  const std::vector<std::int32_t>* dark) {
    ReferencePatch patch;
    patch.centreX = x;
    patch.centreY = y;
    patch.halfSize = halfSize;
    const int side = 2 * halfSize + 1;
    patch.values.assign(static_cast<std::size_t>(side) * side, 0);
    patch.inside.assign(patch.values.size(), false);
    for (int j = -halfSize; j <= halfSize; ++j) {
        for (int i = -halfSize; i <= halfSize; ++i) {
            const std::size_t k = static_cast<std::size_t>(j + halfSize) * side + (i + halfSize);
            // Skipped pixels keep inside = false, which makes findPatchOffset leave them out
            // instead of comparing the image with a made-up 0.
            if (!inside(image, x + i, y + j)) continue;
            patch.values[k] = static_cast<std::int32_t>(valueAt(image, dark, x + i, y + j));
            patch.inside[k] = true;
        }
    }
    return patch;
}

AlignOffset findPatchOffset(const imagefiles::WorkingImage& image, const ReferencePatch& patch,
                            const std::vector<std::int32_t>* dark, AlignOffset previous,
                            int range) {
    // A negative range tries no shift at all and hands previous back.
    AlignOffset best = previous;
    double bestSum = 1e33;
    const int h = patch.halfSize;
    const int side = 2 * h + 1;
    // The search is centred on previous: with previous.dx = 3 and range = 2, dx runs from 1 to 5,
    // and both axes together try 25 shifts.
    for (int dy = previous.dy - range; dy <= previous.dy + range; ++dy) {
        for (int dx = previous.dx - range; dx <= previous.dx + range; ++dx) {
            double sum = 0;
            for (int j = -h; j <= h; ++j) {
                for (int i = -h; i <= h; ++i) {
                    const std::size_t k = static_cast<std::size_t>(j + h) * side + (i + h);
                    const int x = patch.centreX + i + dx;
                    const int y = patch.centreY + j + dy;
                    if (!patch.inside[k] || !inside(image, x, y)) continue;
                    const double d = patch.values[k] - valueAt(image, dark, x, y);
                    sum += d * d;
                }
            }
            if (sum < bestSum) {
                bestSum = sum;
                best = {dx, dy};
            }
        }
    }
    return best;
}

void addShiftedIntoStack(imagefiles::WorkingImage& image, AlignOffset offset) {
    const int w = image.imageWidth;
    const int h = image.imageHeight;
    for (int channel = 0; channel < image.channelCount(); ++channel) {
        const imagefiles::Plane& source = image.plane(channel);
        imagefiles::Plane& stack = image.stackPlane(channel);
        // A channel with a short plane is passed over alone; the other channels are still added.
        if (stack.size() < image.pixelCount() || source.size() < image.pixelCount()) continue;
        for (int y = 0; y < h; ++y) {
            const int sy = y + offset.dy;
            // Rows without a source get nothing added: with dy = 3 and h = 100, stack rows 97 to
            // 99 stay as they are.
            if (sy < 0 || sy >= h) continue;
            for (int x = 0; x < w; ++x) {
                const int sx = x + offset.dx;
                if (sx < 0 || sx >= w) continue;
                // The shift is applied on the reading side: a star at x = 50 in the patch and x =
                // 53 here gives dx = 3, so stack column 50 receives source column 53.
                stack[static_cast<std::size_t>(y) * w + x] +=
                    source[static_cast<std::size_t>(sy) * w + sx];
            }
        }
    }
}

}  // namespace nj::capture
