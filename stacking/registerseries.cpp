/*
 * Works out, for each usable image of a series, the whole-pixel shift that lays its feature over
 * the others. Both runs load image after image into the one context.image, so only clicked
 * positions or a copied reference area are carried from one load to the next. The manual run needs
 * all clicks before it can compute shifts, as they are relative to the mean position; the
 * automatic run fills them in as it goes. Images that can't be used keep their default, not
 * included result, so indices still match the series.
 */
#include "stacking/registerseries.h"

#include <optional>

namespace nj::stacking {

namespace {

PlaneView firstPlane(const imagefiles::WorkingImage& image) {
    return {image.planeRed.data(), image.imageWidth, image.imageHeight};
}

// Guards the raw pointer that firstPlane hands out: the plane must hold at least width times
// height values, or the matching would read past its end.
bool holdsFirstPlane(const imagefiles::WorkingImage& image) {
    return image.imageWidth > 0 && image.imageHeight > 0 &&
           image.planeRed.size() >= image.pixelCount();
}

// Loads one image of the series for registration; false when it cannot be used.
bool loadForRegistration(const ImageSeries& series, int index, RegistrationContext& context) {
    return series.load(index) && holdsFirstPlane(context.image);
}

// Puts the pointer back to idle on every return path, including cancelled runs; showAndWait itself
// leaves its mode set.
struct ModeScope {
    PointerState& pointer;
    ~ModeScope() { pointer.interactionMode = host::modeIdle; }
};

}  // namespace

host::PointerEvent showAndWait(RegistrationContext& context, int mode) {
    context.pointer.interactionMode = mode;
    context.image.meta.imageValid = true;
    // The image on show is a file of the series, not something the dark belongs to.
    if (context.forgetDark) context.forgetDark();
    if (context.showImage) context.showImage();
    return context.host.waitForClick(mode, clickWaitLimitMs);
}

RegistrationRun RegisterManually(const ImageSeries& series, RegistrationContext& context) {
    RegistrationRun run;
    run.results.resize(series.count);
    std::vector<PixelPoint> positions(series.count);
    const AlignmentSettings& settings = context.settings;
    // Stellar cursors refine by the brightest weighted spot instead, which needs no reference
    // area.
    const bool areaRefine = settings.refineManual && settings.cursorType != cursorStellar;
    std::optional<ReferenceArea> reference;

    context.host.setCombiningInProgress(true);
    ModeScope scope{context.pointer};
    for (int i = 0; i < series.count; ++i) {
        if (!loadForRegistration(series, i, context)) continue;
        const host::PointerEvent click = showAndWait(context, host::modePickFeature);
        if (click.answer == host::PointerAnswer::cancelled) {
            run.cancelled = true;
            break;
        }
        if (click.y >= context.image.imageHeight) continue;  // clicked below the image: skipped
        PixelPoint position{click.x, click.y};
        const PlaneView plane = firstPlane(context.image);
        if (settings.refineManual && settings.cursorType == cursorStellar) {
            position = RefineStarPosition(plane, click.x, click.y);
        } else if (areaRefine) {
            // Cut once, from the first image that gets a click and isn't skipped; later images are
            // searched for that same patch.
            if (!reference) {
                reference = cutReferenceArea(plane, click.x, click.y, settings.corrHalfWidth,
                                             settings.corrHalfHeight);
            }
            // The reference feature is looked for around this image's click.
            ReferenceArea here = *reference;
            here.centreX = click.x;
            here.centreY = click.y;
            // The result is an offset from this image's click: a click at (200, 100) with d = (3,
            // -2) puts the feature at (203, 98).
            const PixelPoint d =
                MatchArea(here, plane, manualRefineRange, manualRefineRange, manualSearchStart);
            position = {click.x + d.x, click.y + d.y};
        }
        run.results[i].included = true;
        positions[i] = position;
        ++run.includedCount;
    }
    context.host.setCombiningInProgress(false);
    // A cancelled run returns with shifts still 0 although earlier images are marked included, so
    // cancelled must be checked first. The count test also prevents a division by zero below.
    if (run.cancelled || run.includedCount == 0) return run;

    long long sumX = 0, sumY = 0;
    for (int i = 0; i < series.count; ++i) {
        if (!run.results[i].included) continue;
        sumX += positions[i].x;
        sumY += positions[i].y;
    }
    // Integer division drops the fraction: x positions 10, 13 and 14 sum to 37, giving a mean of
    // 12 and shifts of 2, -1 and -2.
    const int meanX = static_cast<int>(sumX / run.includedCount);
    const int meanY = static_cast<int>(sumY / run.includedCount);
    for (int i = 0; i < series.count; ++i) {
        if (!run.results[i].included) continue;
        run.results[i].shiftX = meanX - positions[i].x;
        // The sign is opposite to shiftX because the sum places a pixel at y - shiftY: rows 40 and
        // 50 with mean 45 get -5 and 5, and both land on 45.
        run.results[i].shiftY = positions[i].y - meanY;
    }
    return run;
}

RegistrationRun RegisterAutomatically(const ImageSeries& series, RegistrationContext& context,
                                      bool selective) {
    RegistrationRun run;
    run.results.resize(series.count);
    if (series.count < 1) return run;
    const AlignmentSettings& settings = context.settings;
    ModeScope scope{context.pointer};

    // An index outside the series falls back to the middle image, for example index 2 of 5.
    const int referenceIndex = series.referenceIndex >= 0 && series.referenceIndex < series.count
                                   ? series.referenceIndex
                                   : series.count / 2;
    // Without a reference nothing can be matched, so a failed load ends the run as cancelled.
    if (!loadForRegistration(series, referenceIndex, context)) {
        run.cancelled = true;
        return run;
    }
    const host::PointerEvent click = showAndWait(context, host::modeAlignmentRegion);
    if (click.answer == host::PointerAnswer::cancelled) {
        run.cancelled = true;
        return run;
    }
    // Holds its own copy of the pixels, because the loop below overwrites context.image.
    const ReferenceArea reference =
        cutReferenceArea(firstPlane(context.image), click.x, click.y, settings.corrHalfWidth,
                         settings.corrHalfHeight);
    const int referenceWidth = context.image.imageWidth;
    const int referenceHeight = context.image.imageHeight;
    if (!selective) {
        context.host.pushWaitCursor();
        context.pointer.interactionMode = host::modeBusy;
    } else {
        context.pointer.interactionMode = host::modeIdle;
    }

    for (int i = 0; i < series.count; ++i) {
        if (series.stopRequested && series.stopRequested()) {
            run.cancelled = true;
            break;
        }
        if (!loadForRegistration(series, i, context)) continue;
        // A series checked for one size can still change on disk meanwhile.
        if (context.image.imageWidth != referenceWidth ||
            context.image.imageHeight != referenceHeight)
            continue;
        const PixelPoint d = MatchArea(reference, firstPlane(context.image), settings.searchX,
                                       settings.searchY, autoSearchStart);
        Registration& result = run.results[i];
        // The feature was found at the reference centre plus d, so the shift undoes d: d = (4, -3)
        // gives shiftX -4 and shiftY -3, and both x + shiftX and y - shiftY return to the centre.
        result.shiftX = -d.x;
        result.shiftY = d.y;
        if (selective) {
            const host::PointerEvent answer = showAndWait(context, host::modeIncludeOrSkip);
            if (answer.answer == host::PointerAnswer::cancelled) {
                run.cancelled = true;
                break;
            }
            const int height = context.image.imageHeight;
            // Turns the accept and reject answers into rows just inside and just below the image,
            // so one comparison serves keys and clicks: with height 480, accept gives 479 and is
            // included, reject gives 481 and is not.
            const int y = answer.answer == host::PointerAnswer::accept   ? height - 1
                          : answer.answer == host::PointerAnswer::reject ? height + 1
                                                                         : answer.y;
            result.included = y < height;
            context.pointer.interactionMode = host::modeIdle;
        } else {
            result.included = true;
        }
        if (result.included) ++run.includedCount;
    }
    // A stop request leaves the loop by break and still arrives here, which keeps the wait
    // cursor's push and pop paired.
    if (!selective) context.host.popWaitCursor();
    return run;
}

}  // namespace nj::stacking
