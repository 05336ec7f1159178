/*
 * Sums a range of video frames into one image, or picks the brightest frame of a range, for the
 * commands that work on a video file. A sum takes two steps: registration first settles one shift
 * per frame, then the included frames are read from the file and added, shifted, into the dark
 * planes, which finally become the image. The first readable frame must size the image before
 * either step, and the sum planes are allocated only after registration. The peak search needs a
 * single pass and no registration. Both commands share the caller's CombineContext, check for a
 * stop between frames and report through AviOutcome.
 */
#include "stacking/aviprocessing.h"

#include <algorithm>
#include <cmath>

#include "capture/brightestframe.h"
#include "capture/imageops.h"
#include "common/textformat.h"
#include "stacking/avivideo.h"
#include "stacking/frameadd.h"
#include "stacking/framesum.h"
#include "stacking/newfitsfile.h"
#include "stacking/sumkernels.h"
#include "stacking/sumplanes.h"

namespace nj::stacking {

namespace {

// Ties the wait cursor to a scope, so each push is matched by one pop on every early return.
struct WaitCursor {
    host::Host& host;
    explicit WaitCursor(host::Host& h) : host(h) { host.pushWaitCursor(); }
    ~WaitCursor() { host.popWaitCursor(); }
};

// The chosen video file, open, with the range the user picked.
struct OpenedVideo {
    std::string path;
    FrameRange range;
};

// Empty when the user cancels the file dialog, or when openForTool refuses the file, which has
// then already shown its message. Callers can therefore return without a word of their own.
std::optional<OpenedVideo> openVideo(CombineContext& context, AviVideo& video) {
    std::optional<std::string> path = chooseVideoFile(context.host, context.imageDirectory);
    if (!path) return std::nullopt;
    if (!openForTool(video, *path, context.host)) return std::nullopt;
    return OpenedVideo{*path, {0, video.length()}};
}

void logUsed(host::StatusLogSink& log, int used, int range) {
    log.statusLog(common::format(framesUsedLine, used, range));
}

// Loops and registrations count from 0 within the range, while AviVideo counts from the start of
// the file. With a range starting at frame 200, i = 3 means frame 203.
std::int64_t frameIndex(const FrameRange& range, int i) {
    return range.firstFrame + i;
}

// The settings come as a separate argument so that registerFrames can hand over a changed copy
// without touching context.alignment.
RegistrationContext registrationContext(CombineContext& c, const AlignmentSettings& settings) {
    return {.host = c.host,
            .image = c.image,
            .settings = settings,
            .pointer = c.pointer,
            .showImage = c.showImage,
            .forgetDark = c.forgetDark};
}

// The first frame of the range that can be read gives the size of the work.
bool takeFirstFrame(AviVideo& video, const FrameRange& range, CombineContext& context) {
    for (int i = 0; i < range.frameCount; ++i) {
        // Of the decodes made for a sum, this one alone may resize the image. Later ones keep this
        // size, so a frame of other dimensions is refused and logged. Unreadable frames before the
        // first good one are logged here too.
        if (video.decode(frameIndex(range, i), context.image, true)) {
            context.host.fitWindowToImage(context.image.imageWidth, context.image.imageHeight);
            return true;
        }
    }
    return false;
}

// Drift: the user clicks the star in the first and the last frame; the
// shifts move linearly from one end of the range to the other.
RegistrationRun registerDrift(AviVideo& video, const FrameRange& range, CombineContext& context) {
    RegistrationRun run;
    // Needs at least two frames: the blend below divides by n - 1. ProcessAviSum turns shorter
    // ranges away first.
    const int n = static_cast<int>(range.frameCount);
    RegistrationContext registration = registrationContext(context, context.alignment);
    FrameProgress progress(context.host, checkingFrameTitle, context.stopRequested);
    PixelPoint ends[2];
    int accepted = 0;
    for (int e = 0; e < 2; ++e) {
        const int t = e == 0 ? 0 : n - 1;
        // Both end frames are needed to draw the line between them, so an unreadable one ends the
        // run just as a stop does.
        if (!progress.step(t + 1, n) || !video.decode(frameIndex(range, t), context.image)) {
            run.cancelled = true;
            return run;
        }
        const host::PointerEvent click = showAndWait(registration, host::modePickFeature);
        context.pointer.interactionMode = host::modeIdle;
        if (click.answer == host::PointerAnswer::cancelled) {
            run.cancelled = true;
            return run;
        }
        PixelPoint p{click.x, click.y};
        if (click.y < context.image.imageHeight) {
            // Counts clicks above the bottom edge of the image, 0 to 2, not frames. The caller
            // only distinguishes zero from more, and with zero the results stay empty.
            ++accepted;
            if (context.alignment.refineManual)
                p = RefineStarPosition({context.image.planeRed.data(), context.image.imageWidth,
                                        context.image.imageHeight},
                                       click.x, click.y);
        }
        ends[e] = p;
    }
    run.includedCount = accepted;
    if (accepted < 1) return run;
    // The midpoint of the two star positions is the common target, so the drift is shared between
    // both ends instead of one end carrying the whole shift.
    const int mx = (ends[0].x + ends[1].x) / 2;
    const int my = (ends[0].y + ends[1].y) / 2;
    // Star at x = 100 in the first frame and 110 in the last: mx = 105, x0 = 5, x1 = -5. The y
    // shifts are subtracted the other way round, so they carry the opposite sign; keep the two
    // conventions apart.
    const long long x0 = mx - ends[0].x, y0 = ends[0].y - my;
    const long long x1 = mx - ends[1].x, y1 = ends[1].y - my;
    // The linear blend in whole numbers, truncated toward zero: in floating
    // point 0.7 of a shift can come out a hair below the whole pixel it is.
    const long long span = n - 1;
    run.results.resize(n);
    // With x0 = 5, x1 = -5 and n = 11, span is 10 and frame t = 3 gets (5 * 7 - 5 * 3) / 10 = 2.
    // Every frame is marked as included, readable or not; the adding step passes over those it
    // cannot read.
    for (int t = 0; t < n; ++t)
        run.results[t] = {true, static_cast<int>((x0 * (span - t) + x1 * t) / span),
                          static_cast<int>((y0 * (span - t) + y1 * t) / span)};
    return run;
}

// The outcome of the adding step. A stopped sum is not used, so its firstAdded need not be set.
struct SumResult {
    int added = 0;
    bool stopped = false;
    std::int64_t firstAdded = -1;  // index in the file of the first frame added
};

// One frame after another on the window thread.
SumResult addFramesInTurn(AviVideo& video, const FrameRange& range,
                          const std::vector<Registration>& registrations, CombineContext& context) {
    imagefiles::WorkingImage& image = context.image;
    SumResult sum;
    const int n = static_cast<int>(range.frameCount);
    FrameProgress progress(context.host, addingFrameTitle, context.stopRequested);
    for (int i = 0; i < n; ++i) {
        if (!progress.step(i + 1, n)) {
            sum.stopped = true;
            break;
        }
        // The registrations run parallel to the range: entry i belongs to the i-th frame of the
        // range, so there must be at least n of them.
        const Registration& r = registrations[i];
        if (!r.included) continue;
        // The bitmap belongs to the reader and lasts only until the next read, so it has to be
        // added before the loop goes on.
        const sources::PackedBitmap* frame = video.read(frameIndex(range, i));
        if (!frame) continue;
        // Straight from the bitmap into the sums: the frames need not pass
        // through the image planes once registered.
        imagefiles::Plane* const sums[3] = {&image.darkRed, &image.darkGreen, &image.darkBlue};
        if (!addFrameShifted(*frame, sums, image.colourImages, image.imageWidth, image.imageHeight,
                             r.shiftX, r.shiftY)) {
            // read succeeded here, so it has not logged the frame; a frame that cannot be added
            // must be marked separately.
            video.markUnreadable(frameIndex(range, i));
            continue;
        }
        // The first frame really added is remembered, because the finished image takes its time
        // from it. If the first two frames of the range drop out, this is the range's third.
        if (sum.added++ == 0) sum.firstAdded = frameIndex(range, i);
        noteSummedImage(context);
    }
    return sum;
}

// The same sums with the frames decoded and added on every processor.
SumResult addFrames(AviVideo& video, const std::string& path, const FrameRange& range,
                    const std::vector<Registration>& registrations, CombineContext& context) {
    // One worker means the window thread alone. Zero leaves the choice to the number of frames,
    // and below framesWorthWorkers the plain loop is taken; any other value goes to the workers.
    const bool fewFrames = static_cast<int>(registrations.size()) < framesWorthWorkers;
    if (context.workers == 1 || (context.workers == 0 && fewFrames))
        return addFramesInTurn(video, range, registrations, context);
    imagefiles::WorkingImage& image = context.image;
    FrameSumJob job;
    job.path = path;
    job.firstFrame = range.firstFrame;
    job.registrations = &registrations;
    job.colour = image.colourImages;
    job.width = image.imageWidth;
    job.height = image.imageHeight;
    // The sum planes are the workers' alone while the window takes input.
    imagefiles::Plane planes[3] = {std::move(image.darkRed), std::move(image.darkGreen),
                                   std::move(image.darkBlue)};
    // These point at the local planes, which must stay in place until addFramesOnWorkers has
    // returned.
    imagefiles::Plane* const sums[3] = {&planes[0], &planes[1], &planes[2]};
    FrameSumResult result;
    {
        // The inner scope ends the progress object as soon as the workers are done, which puts the
        // normal window title back before anything else happens.
        FrameProgress progress(context.host, addingFrameTitle, context.stopRequested);
        context.host.setCombiningInProgress(true);
        result = addFramesOnWorkers(
            job, sums, [&progress](int k, int n) { return progress.step(k, n); }, context.workers);
        context.host.setCombiningInProgress(false);
    }
    // The planes go back before any of the returns below. The fallback adds straight into them,
    // and the caller expects to find the sum there.
    image.darkRed = std::move(planes[0]);
    image.darkGreen = std::move(planes[1]);
    image.darkBlue = std::move(planes[2]);
    // The workers open the file by its path, apart from the video already open here. If that does
    // not succeed, the open video still serves for adding in turn.
    if (!result.opened) return addFramesInTurn(video, range, registrations, context);
    SumResult sum;
    if (result.stopped) {
        sum.stopped = true;
        sum.added = result.added;
        return sum;
    }
    // The job is given no access to the AviVideo, so its failed frames are logged here, after the
    // run. A frame already logged during registration is not logged again.
    for (std::int64_t n : result.failed) video.markUnreadable(n);
    sum.added = result.added;
    sum.firstAdded = result.firstAdded;
    if (sum.added > 0) noteSummedImage(context);
    return sum;
}

RegistrationRun registerFrames(int mode, AviVideo& video, const FrameRange& range,
                               CombineContext& context) {
    // The cast cannot overflow, since ProcessAviSum caps the range at maxAviSumFrames beforehand.
    const int n = static_cast<int>(range.frameCount);
    // Fixed alignment includes each frame with a zero shift and reads nothing, so an unreadable
    // frame only shows up while adding.
    if (mode == aviFixed) {
        RegistrationRun run;
        run.results.assign(n, Registration{true, 0, 0});
        run.includedCount = n;
        return run;
    }
    if (mode == aviDrift) return registerDrift(video, range, context);

    // Manual registration refines on the star whatever the cursor, since
    // a frame of a video has no other feature worth matching on its own.
    AlignmentSettings settings = context.alignment;
    if (mode == aviManual && settings.refineManual) settings.cursorType = cursorStellar;
    RegistrationContext registration = registrationContext(context, settings);
    FrameProgress progress(context.host,
                           mode == aviManual ? checkingFrameTitle : analysingFrameTitle,
                           context.stopRequested);
    ImageSeries series;
    series.count = n;
    series.referenceIndex = 0;  // the first frame of the range
    // The result of step is not used here. FrameProgress remembers the stop, and the series learns
    // of it through stopRequested.
    series.load = [&](int i) {
        progress.step(i + 1, n);
        return video.decode(frameIndex(range, i), context.image);
    };
    series.stopRequested = [&progress] { return progress.stopped(); };
    RegistrationRun run = mode == aviManual
                              ? RegisterManually(series, registration)
                              : RegisterAutomatically(series, registration, mode == aviSelective);
    // A stop may arrive during the last load, so the run is marked as cancelled here whatever the
    // registration itself returned.
    if (progress.stopped()) run.cancelled = true;
    return run;
}

}  // namespace

// The default covers aviSelective and any value outside the enum, so the result is never null.
const char* aviSumLine(int mode) {
    switch (mode) {
        case aviManual:
            return "Process AVI manual";
        case aviAuto:
            return "Process AVI auto";
        case aviFixed:
            return "Process AVI fixed";
        case aviDrift:
            return "Process AVI drift";
        default:
            return "Process AVI selective auto";
    }
}

AviOutcome ProcessAviSum(int mode, CombineContext& context) {
    AviOutcome outcome;
    host::Host& host = context.host;
    imagefiles::WorkingImage& image = context.image;
    AviVideo video(host);
    std::optional<OpenedVideo> opened = openVideo(context, video);
    if (!opened) return outcome;
    host.statusLog(aviFilePrefix + opened->path);
    // Writes the closing log lines on every return from here on. It refers to the outcome, so it
    // sees the final numbers, but holds its own copy of the mode: a manual run switched to
    // automatic below still logs the manual command. The frame count is left out while no range
    // has been set.
    struct EndLine {
        host::Host& host;
        int mode;
        const AviOutcome& outcome;
        ~EndLine() {
            if (outcome.range > 0) logUsed(host, outcome.used, outcome.range);
            if (outcome.stopped) host.statusLog(stoppedLine);
            host.statusLog(aviSumLine(mode));
        }
    } endLine{host, mode, outcome};

    FrameRange range = ChooseFrameRange(video.length(), host);
    // Only the length is cut, the start stays: 5000 frames from frame 200 become frames 200 to
    // 1199.
    if (range.frameCount > maxAviSumFrames) {
        host.message(tooManyAviFramesText);
        range.frameCount = maxAviSumFrames;
    }
    if (range.frameCount < 1) return outcome;
    outcome.range = static_cast<int>(range.frameCount);
    // outcome.range is already set, so a one-frame range is logged as 0 of 1 frames used.
    if (mode == aviDrift && range.frameCount < 2) {
        host.message(driftNeedsTwoFramesText);
        return outcome;
    }
    if (!takeFirstFrame(video, range, context)) return outcome;
    // Exactly 50 frames pass without a question; from 51 on the user may switch to automatic
    // alignment. Changing the mode here, before registration, makes all the later tests follow the
    // new choice.
    if (mode == aviManual && range.frameCount > manualFramesBeforeAsking) {
        host::MessageBoxRequest ask{
            common::format(manyManualFramesText, static_cast<int>(range.frameCount))};
        ask.buttons = host::MessageButtons::OkCancel;
        ask.icon = host::MessageIcon::Question;
        if (host.messageBox(ask) == host::MessageResult::Cancel) mode = aviAuto;
    }

    const bool busy = mode == aviFixed || mode == aviDrift || mode == aviAuto;
    // Optional, so that only the busy modes push a cursor, yet it lives until the function returns
    // and covers the adding and saving as well.
    std::optional<WaitCursor> cursor;
    if (busy) cursor.emplace(host);
    if (mode == aviFixed) context.pointer.interactionMode = host::modeBusy;
    if (mode == aviAuto || mode == aviSelective) {
        if (context.forgetDark) context.forgetDark();
    }
    const RegistrationRun run = registerFrames(mode, video, range, context);
    // Runs for each mode and before the cancel test, so that neither the busy mode nor a leftover
    // picking mode outlives registration.
    context.pointer.interactionMode = host::modeIdle;
    if (run.cancelled) {
        outcome.stopped = true;
        return outcome;
    }

    // The sum lives in the dark planes: whatever dark was held is gone.
    if (context.forgetDark) context.forgetDark();
    if (!allocateSumPlanes(image) || run.includedCount < 1) return outcome;
    const SumResult sum = addFrames(video, opened->path, range, run.results, context);
    outcome.used = sum.added;
    outcome.stopped = sum.stopped;
    // A stopped sum is dropped even if frames were added: used reports them, but imageChanged
    // stays false and the sum is not moved into the image.
    if (sum.added == 0 || sum.stopped) return outcome;

    moveSumToImage(image);
    // At least one frame was added and the run was not stopped, so firstAdded holds a real frame
    // index here.
    video.stampTime(sum.firstAdded, image.meta);
    image.meta.imageValid = true;
    outcome.imageChanged = true;
    if (context.showImage) context.showImage();
    // Drift names the length of the range in the save title, the other modes the frames really
    // added. A drift over 100 frames with 2 unreadable ones gives 100 here, while the log says 98
    // of 100.
    const int count = mode == aviDrift ? static_cast<int>(range.frameCount) : sum.added;
    offerNewFits(image, common::format(saveSumTitle, count), context.imageDirectory,
                 context.framesPerImage, host);
    outcome.autoContrastRequest = context.autoContrast;
    if (context.showImage) context.showImage();
    return outcome;
}

// Measures each readable frame straight from its bitmap and copies one into the image only when it
// takes the lead. Unlike a sum, a stopped search still delivers the brightest frame found so far.
// There is no cap of 1000 frames.
AviOutcome FindPeakFrame(CombineContext& context) {
    AviOutcome outcome;
    host::Host& host = context.host;
    imagefiles::WorkingImage& image = context.image;
    AviVideo video(host);
    std::optional<OpenedVideo> opened = openVideo(context, video);
    if (!opened) return outcome;
    host.statusLog(peakPrefix + opened->path);
    const FrameRange range = ChooseFrameRange(video.length(), host);
    // The loop and the progress title count in int, so a longer range is cut to what an int can
    // hold.
    outcome.range = static_cast<int>(std::min<std::int64_t>(range.frameCount, INT32_MAX));
    WaitCursor cursor(host);
    capture::BrightestFrame brightest;
    {
        FrameProgress progress(host, measuringFrameTitle, context.stopRequested);
        // False until a first frame has been stored. That frame sets the image size and fits the
        // window.
        bool sized = false;
        for (int i = 0; i < outcome.range; ++i) {
            if (!progress.step(i + 1, outcome.range)) {
                outcome.stopped = true;
                break;
            }
            const std::int64_t n = frameIndex(range, i);
            const sources::PackedBitmap* bitmap = video.read(n);
            if (!bitmap) continue;
            const sources::BitmapInfoHeader& h = bitmap->header;
            // Frames of another size than the stored one are skipped without being measured, and
            // do not count as used.
            if (sized && (h.width != image.imageWidth || h.height != image.imageHeight)) continue;
            const std::uint64_t brightness =
                capture::frameBrightness({h.width, h.height, h.bitCount, bitmap->pixels,
                                          bitmap->stride(), bitmap->fullDepth});
            // A frame that does not take the lead is finished with once measured: it counts as
            // used and the image planes stay untouched.
            if (!brightest.offer(static_cast<int>(n), brightness)) {
                ++outcome.used;
                continue;
            }
            if (!storeFrame(*bitmap, image, !sized)) continue;
            if (!sized) host.fitWindowToImage(image.imageWidth, image.imageHeight);
            sized = true;
            ++outcome.used;
        }
    }
    logUsed(host, outcome.used, outcome.range);
    if (outcome.stopped) host.statusLog(stoppedLine);
    // No winner means that no frame was measured, for instance after a stop before the first one.
    // imageChanged then stays false.
    if (!brightest.winner()) return outcome;
    video.stampTime(*brightest.winner(), image.meta);
    image.meta.imageValid = true;
    if (context.forgetDark) context.forgetDark();
    outcome.imageChanged = true;
    if (context.showImage) context.showImage();
    offerNewFits(image, common::format(saveBrightestTitle, *brightest.winner()),
                 context.imageDirectory, context.framesPerImage, host);
    if (context.showImage) context.showImage();
    return outcome;
}

}  // namespace nj::stacking
