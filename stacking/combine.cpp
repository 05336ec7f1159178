/*
 * Carries out one combine or subtract command, from the file dialog to the saved result.
 * CombineImages obtains a selection, turns it into one Registration per path, has the pixels added
 * into the dark planes, moves the sum into the picture planes and offers to save it. Paths,
 * registrations and factors share one index, so an excluded file keeps its place in the lists and
 * is skipped while adding. The one working image serves for loading each file as well as for the
 * result, so the size and metadata a load leaves behind must be put right before the sum is shown.
 */
#include "stacking/combine.h"

#include "common/textformat.h"
#include "imagefiles/batchfiles.h"
#include "imagefiles/fitscard.h"
#include "imagefiles/fitsheadercheck.h"
#include "imagefiles/fitsheaderscan.h"
#include "imagefiles/fitsloader.h"
#include "imagefiles/fitswriter.h"
#include "stacking/bandsum.h"
#include "stacking/stackingdialogs.h"
#include "stacking/sumkernels.h"
#include "stacking/sumplanes.h"

namespace nj::stacking {

namespace {

// The default branch serves combineDifference and would also catch a mode without a case of its
// own, so a new mode has to be added here or its dialog will speak of subtraction.
const char* selectionTitle(int mode, bool colour) {
    switch (mode) {
        case combineManual:
            return colour ? "Select colour files to combine manually"
                          : "Select files to combine manually";
        case combineAuto:
            return colour ? "Select colour files to combine automatically"
                          : "Select files to combine automatically";
        case combineFixed:
            return colour ? "Select colour images to combine" : "Select images to combine";
        case combineDriftTest:
            return colour ? "Select colour images to analyse" : "Select images to analyse";
        case combineSelective:
            return colour ? "Select colour files to combine automatically with selection"
                          : "Select files to combine automatically with selection";
        default:
            return colour ? "Select two colour files to subtract" : "Select two files to subtract";
    }
}

// Only '/' separates: "m31/a.fit" gives "a.fit", a path without a slash comes back whole, and one
// ending in a slash gives an empty name.
std::string fileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

RegistrationContext registrationContext(CombineContext& context) {
    return {.host = context.host,
            .image = context.image,
            .settings = context.alignment,
            .pointer = context.pointer,
            .showImage = context.showImage,
            .forgetDark = context.forgetDark};
}

// The load function holds references to the context and the selection, so the series must not
// outlive either of them. Index i is the place in selection.paths, and a refused file is reported
// through the false that loadSeriesFile returns.
ImageSeries fileSeries(CombineContext& context, const CombineSelection& selection) {
    ImageSeries series;
    series.count = static_cast<int>(selection.paths.size());
    series.load = [&context, &selection](int i) {
        return loadSeriesFile(context, selection.paths[i], selection.width, selection.height);
    };
    return series;
}

// Marks every file as included at shift 0, 0, so that modes without registration go through the
// same adding code as the others.
std::vector<Registration> unshifted(std::size_t count) {
    return std::vector<Registration>(count, Registration{true, 0, 0});
}

// The difference: two files at no shift with the factors the user gives.
std::optional<std::vector<double>> askFactors(CombineContext& context,
                                              const std::vector<std::string>& paths) {
    // This test guards the two indexed paths below, and CombineImages relies on it when it makes
    // exactly two registrations.
    if (paths.size() != 2) {
        context.host.message(subtractionNeedsTwoText);
        return std::nullopt;
    }
    DifferenceFactorsDialog dialog;
    dialog.firstName = fileName(paths[0]);
    dialog.secondName = fileName(paths[1]);
    if (!context.host.runDialog(dialog)) return std::nullopt;
    // The factors stand in path order, because addSeriesInTurn applies factors[i] to paths[i].
    return std::vector<double>{dialog.firstFactor, dialog.secondFactor};
}

struct Sum {
    int added = 0;
    double exposure = 0;
    // Adds up the counts returned for each file and channel, so one position in the picture can
    // count more than once.
    std::size_t saturated = 0;
    bool stopped = false;  // Escape: nothing summed
};

// Adds every included file into the dark planes, which hold the sum, one
// file after another.
Sum addSeriesInTurn(CombineContext& context, const CombineSelection& selection,
                    const std::vector<Registration>& registrations,
                    const std::vector<double>& factors) {
    imagefiles::WorkingImage& image = context.image;
    Sum sum;
    for (std::size_t i = 0; i < selection.paths.size(); ++i) {
        // Indexed by path and not by files added so far: with file 1 excluded, file 2 still uses
        // registrations[2] and factors[2].
        const Registration& r = registrations[i];
        if (!r.included) continue;
        const std::string& path = selection.paths[i];
        context.host.statusLog(addedPrefix + path);
        // The load overwrites the picture and its metadata, which is why the sum is kept in the
        // dark planes. A refused file is passed over and the rest of the series is still added.
        if (!loadSeriesFile(context, path, selection.width, selection.height)) continue;
        // Counted only after a successful load: of three 30-second files with one refused, the
        // total is 60 seconds.
        sum.exposure += image.meta.exposureSeconds;
        for (int c = 0; c < image.channelCount(); ++c) {
            imagefiles::Plane& target = c == 0   ? image.darkRed
                                        : c == 1 ? image.darkGreen
                                                 : image.darkBlue;
            const imagefiles::Plane& source = image.plane(c);
            // An empty factors list picks the plain addition. Only the difference fills the list,
            // and then it holds one factor per path.
            sum.saturated +=
                factors.empty()
                    ? addShiftedPlane(target.data(), source.data(), image.imageWidth,
                                      image.imageHeight, r.shiftX, r.shiftY)
                    : addScaledShiftedPlane(target.data(), source.data(), image.imageWidth,
                                            image.imageHeight, r.shiftX, r.shiftY, factors[i]);
        }
        ++sum.added;
        noteSummedImage(context);
    }
    return sum;
}

// loadSeriesFile without the pixels.
bool loadSeriesHeaders(CombineContext& context, const std::string& path, int width, int height,
                       std::array<imagefiles::FitsPixelSource, 3>& sources) {
    imagefiles::WorkingImage& image = context.image;
    // The size is compared only once the headers have loaded, since it is the load that sets it.
    // There is no holdsAllPlanes test as in loadSeriesFile, because no pixels have been read yet;
    // sources tells the workers where to find them.
    const bool loaded =
        imagefiles::loadFitsHeaders(image, path, context.host, context.host, sources) &&
        image.imageWidth == width && image.imageHeight == height;
    if (!loaded) {
        context.host.statusLog(notAddedLine + path);
        image.meta.imageValid = false;
    }
    return loaded;
}

// The same sum with the pixels added on every processor: the headers are
// read here in file order (with the same log lines, messages and metadata),
// the pixels on worker threads.
Sum addSeries(CombineContext& context, const CombineSelection& selection,
              const std::vector<Registration>& registrations, const std::vector<double>& factors,
              int workers) {
    // The band workers add whole values without a factor, so a difference has to take the other
    // way. A worker count of 0 goes on to the bands, where addFilesInBands picks the number of
    // threads.
    if (!factors.empty() || workers == 1)
        return addSeriesInTurn(context, selection, registrations, factors);
    imagefiles::WorkingImage& image = context.image;
    // These three lists grow together and only for files whose headers were accepted, so index k
    // means the same file in each of them and in added.failed, but not in selection.paths. With
    // path 1 excluded out of 0 to 3, k = 1 is path 2.
    std::vector<BandSumFile> files;
    std::vector<const std::string*> paths;
    std::vector<double> exposures;
    for (std::size_t i = 0; i < selection.paths.size(); ++i) {
        const Registration& r = registrations[i];
        if (!r.included) continue;
        const std::string& path = selection.paths[i];
        context.host.statusLog(addedPrefix + path);
        BandSumFile file;
        if (!loadSeriesHeaders(context, path, selection.width, selection.height, file.sources))
            continue;
        file.channels = image.channelCount();
        file.shiftX = r.shiftX;
        file.shiftY = r.shiftY;
        files.push_back(std::move(file));
        // Points into selection.paths, which must stay unchanged until the failures have been
        // reported below.
        paths.push_back(&path);
        // Copied at once, since the next header read replaces the metadata in the image.
        exposures.push_back(image.meta.exposureSeconds);
    }
    // The sum planes are the workers' alone while the window takes input.
    std::array<imagefiles::Plane, 3> planes{std::move(image.darkRed), std::move(image.darkGreen),
                                            std::move(image.darkBlue)};
    // Taken after the moves, from the planes that now own the pixels; those must not be resized
    // before the workers have ended. The planes must hold 0 here, because addFilesInBands may
    // leave out the limit test on the strength of it.
    const std::array<std::int32_t*, 3> sums{planes[0].data(), planes[1].data(), planes[2].data()};
    // Closing the window waits until the workers are done.
    context.host.setCombiningInProgress(true);
    // When every file was refused the list is empty: the call returns at once, the loop below does
    // nothing and added stays 0.
    const BandSumResult added = addFilesInBands(files, sums, selection.width, selection.height,
                                                context.host, context.stopRequested, workers);
    context.host.setCombiningInProgress(false);
    // Given back before the result is looked at, so that the image has its planes again after a
    // stopped run too.
    image.darkRed = std::move(planes[0]);
    image.darkGreen = std::move(planes[1]);
    image.darkBlue = std::move(planes[2]);
    Sum sum;
    // The planes hold a partial sum at this point. Leaving added and exposure at 0 and setting
    // stopped makes CombineImages return before it moves that sum into the picture.
    if (added.stopped) {
        sum.stopped = true;
        return sum;
    }
    // Exposure and count are settled only now, because a read failure shows up on the worker
    // threads, after the headers were accepted. A failed file is wholly absent from the sum, so
    // its exposure must be left out as well.
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (added.failed[k]) {
            // The file changed after its header was read.
            context.host.message(
                imagefiles::printfText(imagefiles::readErrorText, imagefiles::fitsShortData));
            context.host.statusLog(notAddedLine + *paths[k]);
            continue;
        }
        sum.exposure += exposures[k];
        ++sum.added;
    }
    sum.saturated = added.saturated;
    if (sum.added > 0) noteSummedImage(context);
    return sum;
}

// Expects the sum in the picture planes and outcome.added already set, as the title shows it:
// "Save image (sum of 5) to FITS". savedPath is filled only after a successful write; a cancelled
// dialog, a clash with an input or a failed write leaves it empty.
void offerSave(CombineContext& context, const CombineSelection& selection,
               CombineOutcome& outcome) {
    host::FileDialogRequest request;
    request.title = common::format(saveSumTitle, outcome.added);
    request.filter = imagefiles::fitsFilter;
    request.defaultExtension = "fit";
    request.startDirectory = context.imageDirectory;
    request.promptOverwrite = true;
    const std::optional<std::string> path = context.host.saveFileDialog(request);
    if (!path) return;
    // The sum stays in the image, so it can still be saved under another name.
    const imagefiles::SelectedInputs inputs(selection.paths, context.image.colourImages);
    // The overwrite prompt of the dialog lets the user agree to replace a file. This test refuses
    // an input of the sum whatever was answered there.
    if (const std::optional<std::string> clash =
            inputs.overwrittenBy(*path, context.image.colourImages)) {
        context.host.message(common::format(sumNotSavedOverInputText, clash->c_str()));
        context.host.statusLog(sumNotSavedLine + *path);
        return;
    }
    imagefiles::FitsSaveOptions options;
    options.framesPerImage = context.framesPerImage;
    if (!imagefiles::saveFitsImage(context.image, *path, options, context.host)) {
        context.host.statusLog(sumNotSavedLine + *path);
        return;
    }
    context.host.statusLog(sumSavedPrefix + *path);
    outcome.savedPath = *path;
}

}  // namespace

bool holdsAllPlanes(const imagefiles::WorkingImage& image) {
    // Without this test an image of no size would pass, since an empty plane is not smaller than 0
    // pixels. A plane larger than needed is accepted below.
    if (image.imageWidth <= 0 || image.imageHeight <= 0) return false;
    for (int c = 0; c < image.channelCount(); ++c)
        if (image.plane(c).size() < image.pixelCount()) return false;
    return true;
}

bool loadSeriesFile(CombineContext& context, const std::string& path, int width, int height) {
    imagefiles::WorkingImage& image = context.image;
    // The order matters: the size and the planes mean something only after the load has succeeded.
    // On a refusal the image may be left with the dimensions of the refused file, so callers must
    // not rely on them.
    const bool loaded = imagefiles::loadFitsImage(image, path, context.host, context.host) &&
                        image.imageWidth == width && image.imageHeight == height &&
                        holdsAllPlanes(image);
    if (!loaded) {
        context.host.statusLog(notAddedLine + path);
        image.meta.imageValid = false;
    }
    return loaded;
}

// Does not check how many files were chosen; the modes that need exactly two do so themselves, in
// askFactors and MeasureDrift.
std::optional<CombineSelection> selectCombineFiles(int mode, CombineContext& context) {
    const bool colour = context.image.colourImages;
    host::FileDialogRequest request;
    request.title = selectionTitle(mode, colour);
    request.filter = colour ? imagefiles::colourFitsFilter : imagefiles::fitsFilter;
    request.defaultExtension = "fit";
    request.fileMustExist = true;
    request.startDirectory = context.imageDirectory;
    CombineSelection selection;
    selection.paths = imagefiles::chooseBatchFiles(request, context.host, colour);
    if (selection.paths.empty()) return std::nullopt;

    const imagefiles::FitsHeaderCheck check =
        imagefiles::checkFitsHeader(selection.paths, colour, false);
    if (check.code != 0) {
        context.host.message(common::format(imagefiles::incompatibleFilesText, check.code));
        return std::nullopt;
    }
    // This common size is what each later load is compared with, so a file replaced by one of
    // another size after the check is refused then.
    selection.width = check.width;
    selection.height = check.height;
    return selection;
}

// Each early return hands back an outcome with summed still false. Up to the point where
// forgetDark is called, giving up leaves the held dark alone; after it the dark is lost even if
// nothing gets added.
CombineOutcome CombineImages(int mode, CombineContext& context) {
    CombineOutcome outcome;
    imagefiles::WorkingImage& image = context.image;
    host::Host& host = context.host;
    switch (mode) {
        case combineManual:
            host.statusLog(manualSumLine);
            break;
        case combineAuto:
            host.statusLog(autoSumLine);
            break;
        case combineFixed:
            host.statusLog(fixedSumLine);
            break;
        case combineSelective:
            host.statusLog(selectiveSumLine);
            break;
        default:
            break;
    }
    std::optional<CombineSelection> selection = selectCombineFiles(mode, context);
    if (!selection) return outcome;

    const bool waitCursor = mode == combineAuto || mode == combineFixed;
    if (waitCursor) host.pushWaitCursor();
    // Takes the wait cursor back on whichever of the many returns below is used; the flag keeps
    // the pop matched to a push.
    struct CursorScope {
        host::Host& host;
        bool on;
        ~CursorScope() {
            if (on) host.popWaitCursor();
        }
    } cursorScope{host, waitCursor};

    image.imageWidth = selection->width;
    image.imageHeight = selection->height;
    host.fitWindowToImage(image.imageWidth, image.imageHeight);

    std::vector<Registration> registrations;
    std::vector<double> factors;
    RegistrationContext registration = registrationContext(context);
    // Refers to the object inside the optional, so selection must not be reset or reassigned while
    // registration is running.
    const ImageSeries series = fileSeries(context, *selection);
    switch (mode) {
        case combineManual:
        case combineAuto:
        case combineSelective: {
            const RegistrationRun run =
                mode == combineManual
                    ? RegisterManually(series, registration)
                    : RegisterAutomatically(series, registration, mode == combineSelective);
            if (run.cancelled) return outcome;
            // The adding code reads one entry per path from this list without a bounds check.
            registrations = run.results;
            break;
        }
        case combineFixed:
            // Stays busy until modeIdle is set below, either when there is nothing to add or after
            // addSeries returns.
            context.pointer.interactionMode = host::modeBusy;
            registrations = unshifted(selection->paths.size());
            break;
        case combineDifference: {
            std::optional<std::vector<double>> asked = askFactors(context, selection->paths);
            if (!asked) return outcome;
            factors = std::move(*asked);
            registrations = unshifted(2);
            break;
        }
        default:
            return outcome;
    }

    // The sum lives in the dark planes: whatever dark was held is gone.
    image.imageWidth = selection->width;
    // Registration loads files into this same image, and one of another size may have left its own
    // dimensions. The planes must be allocated for the size of the selection.
    image.imageHeight = selection->height;
    // The callback is optional, and calling an empty std::function would throw, hence the test
    // here and before each showImage.
    if (context.forgetDark) context.forgetDark();
    const bool allocated = allocateSumPlanes(image);
    const bool anyIncluded = std::any_of(registrations.begin(), registrations.end(),
                                         [](const Registration& r) { return r.included; });
    if (!allocated || !anyIncluded) {
        context.pointer.interactionMode = host::modeIdle;
        return outcome;
    }
    const Sum sum = addSeries(context, *selection, registrations, factors, context.workers);
    context.pointer.interactionMode = host::modeIdle;
    if (sum.stopped) return outcome;
    outcome.added = sum.added;
    outcome.saturated = sum.saturated;
    // Every included file was refused or failed: the empty sum is not moved over the picture.
    if (sum.added == 0) return outcome;

    // Has to follow the adding, as each load puts its own exposure here. Three files of 60 seconds
    // leave 180.
    image.meta.exposureSeconds = sum.exposure;
    moveSumToImage(image);
    // Subtraction can go below zero: an element of -37 becomes 0 while one of 12 stays. The other
    // modes keep their sums as they are.
    if (mode == combineDifference) {
        for (int c = 0; c < image.channelCount(); ++c)
            for (std::int32_t& v : image.plane(c)) v = std::max(v, 0);
    }
    // A refused file clears this flag, even when others were added, so it must be set again for
    // the finished sum.
    image.meta.imageValid = true;
    // Set before the save is offered: declining or failing to save does not undo the sum.
    outcome.summed = true;
    if (sum.saturated > 0) host.statusLog(common::format(saturatedLine, sum.saturated));
    if (context.showImage) context.showImage();

    offerSave(context, *selection, outcome);
    outcome.autoContrastRequest = context.autoContrast;
    if (context.showImage) context.showImage();
    return outcome;
}

}  // namespace nj::stacking
