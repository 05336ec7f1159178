/*
 * Merges FITS images of different exposures into one image with a wider brightness range.
 * LogCombine sorts the chosen files by exposure, finds a low and a high crossover level for each
 * plane of each file, fits a pedestal to the low levels, and aligns the files unless the mode is
 * fixed. It then loads each file again and adds it, scaled to the longest exposure and weighted by
 * exposureWeight, into double sums that are finally divided by their weights. The working image is
 * the load buffer for every pass, so each load replaces the one before, and only the levels,
 * shifts and sums carry over.
 */
#include "stacking/logcombine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "common/textformat.h"
#include "imagefiles/batchfiles.h"
#include "imagefiles/fitsheadercheck.h"
#include "imagefiles/fitsloader.h"
#include "stacking/newfitsfile.h"
#include "stacking/stackingdialogs.h"
#include "stacking/sumplanes.h"

namespace nj::stacking {

namespace {

// 1 / s(z) is a smooth switch: near 1 for very negative z, one half at 0, near 0 for large z.
double s(double z) {
    return std::exp(z) + 1;
}

// The file dialog; at most 200 names (in colour work the "(red)" ones).
std::vector<std::string> chooseLogFiles(CombineContext& context) {
    const bool colour = context.image.colourImages;
    host::FileDialogRequest request;
    request.title = selectLogTitle;
    request.filter = imagefiles::fitsFilter;
    request.defaultExtension = "fit";
    request.fileMustExist = true;
    request.multipleSelection = true;
    request.startDirectory = context.imageDirectory;
    const std::optional<std::vector<std::string>> chosen = context.host.openFileDialog(request);
    if (!chosen) return {};
    std::vector<std::string> paths;
    for (const std::string& path : *chosen) {
        if (paths.size() == imagefiles::maxFitsBatchFiles) break;
        const std::size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        // Only the file name is searched, so a folder with "(red)" in its name does not let other
        // files through. Names skipped here do not count towards the limit.
        if (colour && name.find("(red)") == std::string::npos) continue;
        paths.push_back(path);
    }
    // A full list gets the same message as a list that is too short, but the full one is still
    // used. Cancelling the dialog returned earlier without a message.
    if (paths.size() < 2 || paths.size() == imagefiles::maxFitsBatchFiles)
        context.host.message(logFileCountText);
    if (paths.size() < 2) return {};
    return paths;
}

// Per plane (red or mono, green, blue): the weighted sum and its weights.
struct Work {
    std::vector<double> sum[3], weight[3];
};

// Every plane is merged on its own: its own crossover levels, pedestal and
// weights, so a colour set gives in each plane what that plane alone would.
void mergeFile(const imagefiles::WorkingImage& image, const Registration& r,
               const std::int32_t* pedestal, double relative, int i, int n,
               const CrossoverLevels* levels, Work& work) {
    const int w = image.imageWidth;
    const int h = image.imageHeight;
    for (int c = 0; c < image.channelCount(); ++c) {
        const imagefiles::Plane& plane = image.plane(c);
        std::vector<double>& sum = work.sum[c];
        std::vector<double>& weights = work.weight[c];
        for (int y = 0; y < h; ++y) {
            const int ty = y - r.shiftY;
            if (ty < 0 || ty >= h) continue;
            for (int x = 0; x < w; ++x) {
                const int tx = x + r.shiftX;
                if (tx < 0 || tx >= w) continue;
                const std::size_t from = static_cast<std::size_t>(y) * w + x;
                const std::size_t to = static_cast<std::size_t>(ty) * w + tx;
                const double v = plane[from];
                const double weight = exposureWeight(v, i, n, levels[c]);
                // Dividing by relative brings a short exposure up to the scale of the longest:
                // with pedestal 50 and a quarter of the longest exposure, a value of 150 counts as
                // (150 - 50) / 0.25 = 400. The pedestal comes off first because it does not grow
                // with exposure; LogCombine adds it back once at the end.
                sum[to] += (v - pedestal[c]) * weight / relative;
                weights[to] += weight;
            }
        }
    }
}

std::int32_t clampedPixel(double v) {
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(v > 0)) return 0;
    return static_cast<std::int32_t>(std::min(v, 2147483647.0));
}

}  // namespace

const char* logCombineLine(int mode) {
    switch (mode) {
        case logFixed:
            return "Log combine fixed: ";
        case logManual:
            return "Log combine manual: ";
        case logAuto:
            return "Log combine auto: ";
        default:
            return "Log combine auto selected: ";
    }
}

// Finds the levels below which the given percentages of the plane's pixels lie. With 1000 x 1000
// pixels and highCrossover 99, high settles where 990000 pixels are below it.
CrossoverLevels crossoverLevels(const std::vector<std::int32_t>& plane, int width, int height,
                                const LogCombineSettings& settings) {
    // Counting the pixels below a level is a search in the sorted values.
    std::vector<std::int32_t> sorted(
        plane.begin(),
        plane.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(width) * height));
    // Sorted once, so each of the many counts below is a binary search instead of a pass over the
    // plane.
    std::sort(sorted.begin(), sorted.end());
    auto below = [&sorted](std::int64_t level) {
        const auto bound =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(level, INT32_MIN, INT32_MAX));
        return std::lower_bound(sorted.begin(), sorted.end(), bound) - sorted.begin();
    };
    const auto nHigh = static_cast<std::int64_t>(width * settings.highCrossover * height / 100);
    const auto nLow = static_cast<std::int64_t>(width * settings.lowCrossover * height / 100);
    std::int64_t high = std::int64_t{1} << 30, low = high;
    // Halving steps from 2^29 down to 1 keep both levels between 1 and 2^31 - 1. They therefore
    // fit int32 and are never 0, which matters because exposureWeight divides by them.
    for (std::int64_t step = std::int64_t{1} << 29; step > 0; step /= 2) {
        high += below(high) < nHigh ? step : -step;
        low += below(low) < nLow ? step : -step;
    }
    return {static_cast<std::int32_t>(low), static_cast<std::int32_t>(high)};
}

// Fits a straight line, low level against exposure, by least squares and returns where it meets
// exposure 0: the level that is there without any light. Exposures 1 and 2 with low levels 111 and
// 211 give (322 * 5 - 533 * 3) / (2 * 5 - 3 * 3) = 11.
std::optional<std::int32_t> pedestalLevel(const std::vector<double>& e,
                                          const std::vector<CrossoverLevels>& levels) {
    double sumLow = 0, sumE = 0, sumE2 = 0, sumLowE = 0;
    const double n = static_cast<double>(e.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        sumLow += levels[i].low;
        sumE += e[i];
        sumE2 += e[i] * e[i];
        sumLowE += levels[i].low * e[i];
    }
    const double denominator = n * sumE2 - sumE * sumE;
    // The denominator is 0 when all exposures are equal, since no line can be fitted then; the
    // negated test also catches NaN.
    if (!(std::abs(denominator) > 0)) return std::nullopt;
    return static_cast<std::int32_t>(std::trunc((sumLow * sumE2 - sumLowE * sumE) / denominator));
}

// The weight falls off below the low level and above the high one. The longest exposure has no
// lower limit, as nothing else covers fainter pixels, and the shortest has no upper one. For the
// longest, v at 90% of high gives 1 / (1 + e^-10), about 0.99995, v equal to high gives 0.5, and v
// at 110% about 0.00005.
double exposureWeight(double v, int i, int n, const CrossoverLevels& l) {
    const double high = l.high, low = l.low;
    if (i == n - 1) return 1 / s(-100 * (high - v) / high);
    if (i == 0) return 1 / s(-100 * (v - low) / low);
    return 1 / (s(-100 * (v - low) / low) * s(-100 * (high - v) / high));
}

// Every return before the merged planes are written hands back an outcome whose imageChanged has
// not been set.
LogOutcome LogCombine(int mode, CombineContext& context, const LogCombineSettings& settings) {
    LogOutcome outcome;
    host::Host& host = context.host;
    imagefiles::WorkingImage& image = context.image;
    std::vector<std::string> paths = chooseLogFiles(context);
    if (paths.empty()) return outcome;
    host.pushWaitCursor();
    // The destructor takes the wait cursor back on every return below, so none of them has to.
    struct CursorScope {
        host::Host& host;
        ~CursorScope() { host.popWaitCursor(); }
    } cursor{host};

    const imagefiles::FitsHeaderCheck check =
        imagefiles::checkFitsHeader(paths, image.colourImages, true);
    if (check.code != 0) {
        host.message(common::format(imagefiles::incompatibleOrIncompleteText, check.code));
        return outcome;
    }
    std::vector<double> e = check.exposures;
    // Exposures are divided by later, so zero, negative and NaN values all end the run here.
    if (std::any_of(e.begin(), e.end(), [](double x) { return !(x > 0); })) {
        host.message(zeroExposureText);
        return outcome;
    }
    // Shortest first; equal exposures keep the order they were chosen in.
    std::vector<std::size_t> order(paths.size());
    // The sort works on indices so that paths and exposures can be rearranged together and stay
    // paired.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&e](std::size_t a, std::size_t b) { return e[a] < e[b]; });
    std::vector<std::string> sortedPaths;
    std::vector<double> sortedE;
    for (std::size_t k : order) {
        sortedPaths.push_back(paths[k]);
        sortedE.push_back(e[k]);
    }
    paths = std::move(sortedPaths);
    e = std::move(sortedE);
    const int n = static_cast<int>(paths.size());

    image.imageWidth = check.width;
    image.imageHeight = check.height;
    host.fitWindowToImage(image.imageWidth, image.imageHeight);

    const int channels = image.channelCount();
    // planeLevels[c][i]: plane c of file i; the crossover check is the red plane's.
    std::vector<CrossoverLevels> planeLevels[3];
    // This first pass only collects levels; the pixels are loaded again for the merge, so that a
    // single image is in memory at a time.
    for (const std::string& path : paths) {
        if (!loadSeriesFile(context, path, check.width, check.height)) return outcome;
        for (int c = 0; c < channels; ++c)
            planeLevels[c].push_back(
                crossoverLevels(image.plane(c), check.width, check.height, settings));
    }
    const std::vector<CrossoverLevels>& levels = planeLevels[0];
    std::int32_t pedestal[3] = {0, 0, 0};
    for (int c = 0; c < channels; ++c) {
        const std::optional<std::int32_t> level = pedestalLevel(e, planeLevels[c]);
        if (!level) {
            host.message(equalExposuresText);
            return outcome;
        }
        pedestal[c] = *level;
    }
    bool crossed = false;
    for (int i = 0; i + 1 < n; ++i) {
        // Levels are compared per unit of exposure. If a file of exposure 1 has high 1001 and the
        // next, of exposure 2, has low 3001, then 1500.5 > 1001 and the pair is reported: the
        // longer exposure would begin to count only above where the shorter one should take over.
        if (levels[i + 1].low / e[i + 1] > levels[i].high / e[i]) {
            host.message(common::format(crossoverText, paths[i].c_str(), levels[i].high, e[i],
                                        paths[i + 1].c_str(), levels[i + 1].low, e[i + 1]));
            crossed = true;
        }
    }
    // Returning after the loop lets every bad pair be reported in one run.
    if (crossed) return outcome;

    // Fixed mode uses these as they are: every file included, with no shift.
    std::vector<Registration> registrations(n, Registration{true, 0, 0});
    if (mode != logFixed) {
        RegistrationContext registration{.host = host,
                                         .image = image,
                                         .settings = context.alignment,
                                         .pointer = context.pointer,
                                         .showImage = context.showImage,
                                         .forgetDark = context.forgetDark};
        ImageSeries series;
        series.count = n;
        // The lambda refers to local variables, so the series must not be used after this block.
        series.load = [&](int i) {
            return loadSeriesFile(context, paths[i], check.width, check.height);
        };
        const RegistrationRun run =
            mode == logManual ? RegisterManually(series, registration)
                              : RegisterAutomatically(series, registration, mode == logSelective);
        if (run.cancelled) return outcome;
        registrations = run.results;
    }

    const std::size_t pixels = static_cast<std::size_t>(check.width) * check.height;
    Work work;
    for (int c = 0; c < channels; ++c) {
        work.sum[c].assign(pixels, 0);
        work.weight[c].assign(pixels, 0);
    }
    for (int i = 0; i < n; ++i) {
        if (!registrations[i].included) continue;
        // A file that no longer loads is skipped and the merge goes on; the division by the summed
        // weights makes up for its absence.
        if (!loadSeriesFile(context, paths[i], check.width, check.height)) continue;
        host.statusLog(addedPrefix + paths[i]);
        const CrossoverLevels fileLevels[3] = {
            planeLevels[0][i], channels > 1 ? planeLevels[1][i] : CrossoverLevels{},
            channels > 2 ? planeLevels[2][i] : CrossoverLevels{}};
        // The last file is the longest exposure, so relative is at most 1, and exactly 1 for that
        // file.
        mergeFile(image, registrations[i], pedestal, e[i] / e[n - 1], i, n, fileLevels, work);
        ++outcome.added;
    }
    if (outcome.added == 0) return outcome;
    // Loading and alignment work in this same image, so its size and planes are set up again
    // before the result is written.
    image.imageWidth = check.width;
    image.imageHeight = check.height;
    for (int c = 0; c < image.channelCount(); ++c)
        if (image.plane(c).size() != pixels && !imagefiles::reallocate(image.plane(c), pixels))
            return outcome;
    for (int c = 0; c < channels; ++c) {
        imagefiles::Plane& plane = image.plane(c);
        for (std::size_t p = 0; p < pixels; ++p) {
            const double weight = work.weight[c][p];
            // A pixel that no file covered, or whose weights all came to 0, is set to 0 instead of
            // dividing by 0.
            plane[p] =
                weight > 0 ? clampedPixel(std::trunc(work.sum[c][p] / weight) + pedestal[c]) : 0;
        }
    }
    noteSummedImage(context);
    outcome.imageChanged = true;
    if (context.showImage) context.showImage();
    offerNewFits(image, common::format(saveSumTitle, n), context.imageDirectory,
                 context.framesPerImage, host);
    outcome.autoContrastRequest = context.autoContrast;
    return outcome;
}

// The dialog works on copies, so cancelling leaves the settings as they were.
bool setupLogCombine(LogCombineSettings& settings, host::Host& host) {
    LogCombineSetupDialog dialog;
    dialog.lowCrossover = settings.lowCrossover;
    dialog.highCrossover = settings.highCrossover;
    if (!host.runDialog(dialog)) return false;
    settings.lowCrossover = dialog.lowCrossover;
    settings.highCrossover = dialog.highCrossover;
    host.statusLog(common::format(logSetupLine, settings.highCrossover, settings.lowCrossover));
    return true;
}

}  // namespace nj::stacking
