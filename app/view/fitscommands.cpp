// The commands that reach FITS files directly, and the save of captured images.
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/view/fitsheaderdialog.h"
#include "app/view/nightjarview.h"
#include "common/textformat.h"
#include "imagefiles/bmpexport.h"
#include "imagefiles/fits16.h"
#include "imagefiles/fitsloader.h"
#include "imagefiles/fitsusercards.h"
#include "imagefiles/fitswriter.h"
#include "imagefiles/jpegexport.h"

namespace nj::app {

namespace {

constexpr const char* fitsFilter = "Fits Files (*.fit)|*.fit||";

}  // namespace

// The four saving commands share imageHeld, which reads imageValid whenever it is called, so their
// state follows the image without being registered again. Load and Header have no such condition:
// a file can be loaded, and header cards typed in, before there is a picture.
void CNightjarView::registerFileCommands() {
    const auto imageHeld = [this] { return CommandState{image.meta.imageValid, false, {}}; };
    commands_.add(fileLoadFitsKey, "Load &FITS image", [this] { loadFitsCommand(); });
    commands_.add(
        fileSaveFitsKey, "Save FI&TS file", [this] { saveFitsCommand(); }, imageHeld);
    commands_.add(
        fileSave16Key, "&Save as 16-bit file", [this] { save16Command(); }, imageHeld);
    commands_.add(
        fileSaveBmpKey, "Save as &BMP", [this] { exportCommand(false); }, imageHeld);
    commands_.add(
        fileSaveJpegKey, "Save as &JPEG", [this] { exportCommand(true); }, imageHeld);
    commands_.add(fitsHeaderKey, "&Header", [this] { fitsHeaderCommand(); });
}

bool CNightjarView::writeFitsImage(const std::string& path, imagefiles::FitsSaveFailure* failure) {
    return imagefiles::saveFitsImage(image, path, captureSaveOptions(), host_, failure);
}

namespace {

// A full disk or a failed write has had its message from the writer.
capture::SaveFailure captureSaveFailure(const imagefiles::FitsSaveFailure& failure) {
    return capture::SaveFailure{std::strerror(failure.errorNumber),
                                failure.result == imagefiles::FitsWriteResult::DiskFull ||
                                    failure.result == imagefiles::FitsWriteResult::WriteError};
}

}  // namespace

// Both saveImage and imageSave take their options from here, so the two ways of saving a captured
// image agree. Drift counts as enabled only when the image also holds drift values; an empty
// driftRed turns it off whatever the setting says.
imagefiles::FitsSaveOptions CNightjarView::captureSaveOptions() const {
    imagefiles::FitsSaveOptions options;
    options.framesPerImage = captureSettings.framesPerImage;
    options.driftEnabled = drift.enabled && !image.driftRed.empty();
    return options;
}

// A finished image of the capture sequence; the bridge hands its file on.
std::optional<capture::SaveFailure> CNightjarView::saveImage(const std::string& path) {
    imagefiles::FitsSaveFailure failure;
    // The bridge hears of the file only after it has been written. An empty result means success.
    if (writeFitsImage(path, &failure)) {
        bridge.imageSaved(path, image.meta, image.colourImages);
        return std::nullopt;
    }
    return captureSaveFailure(failure);
}

// The same, on the writer thread, from a copy of the finished image.
std::optional<capture::ImageSave> CNightjarView::imageSave(const std::string& path) {
    // One set of options serves both the copy and the later write, so a setting changed in between
    // cannot make them disagree.
    const imagefiles::FitsSaveOptions options = captureSaveOptions();
    // The write works on its own copy because the view's image may change while the file is being
    // written. Shared ownership keeps that copy alive as long as the write callback exists.
    auto copy =
        std::make_shared<const imagefiles::WorkingImage>(imagefiles::fitsSaveCopy(image, options));
    capture::ImageSave save;
    // This callback must not capture this: it runs on the writer thread, so it uses only what it
    // captured and the prompts passed in, not host_.
    save.write = [copy, path, options](host::Prompts& prompts) {
        imagefiles::FitsSaveFailure failure;
        if (imagefiles::saveFitsImage(*copy, path, options, prompts, &failure))
            return std::optional<capture::SaveFailure>();
        return std::optional<capture::SaveFailure>(captureSaveFailure(failure));
    };
    // The metadata and the colour flag are captured now, so the bridge gets those of the saved
    // image even if the next one has begun. The callback reaches the bridge through this, so the
    // view must still exist when it runs.
    save.saved = [this, path, meta = image.meta, colour = image.colourImages] {
        bridge.imageSaved(path, meta, colour);
    };
    return save;
}

void CNightjarView::loadFitsCommand() {
    host::FileDialogRequest request;
    request.defaultExtension = "fit";
    request.startDirectory = captureSettings.imageDirectory;
    request.fileMustExist = true;
    // For a colour image the user picks just the red file of the set; the title reminds them that
    // its companions must exist.
    if (image.colourImages) {
        request.filter = "Fits Files red separation (*(red).fit)|*(red).fit||";
        request.title = "Select the (red) image to load - (grn) etc must exist";
    } else {
        request.filter = fitsFilter;
        request.title = "Select the image to load";
    }
    const auto paths = host_.openFileDialog(request);
    if (!paths || paths->empty()) return;
    const std::string& path = paths->front();
    // A failed load ends here, before the layout, the display levels or the last file name are
    // touched.
    if (!imagefiles::loadFitsImage(image, path, host_, host_)) return;
    layoutWindow();
    image.meta.imageValid = true;
    // Marks the old levels stale and asks for the percentile search. Without this the new picture
    // would be drawn with the black and white levels of the previous one.
    display.imageChanged(true);
    lastFileText = path;
    host_.statusLog("Fits file loaded: " + path);
    host_.requestRedraw(host::redrawFull);
}

void CNightjarView::saveFitsCommand() {
    host::FileDialogRequest request;
    request.title = "Save current image to FITS file";
    request.defaultExtension = "fit";
    request.initialName = "*.fit";
    request.filter = fitsFilter;
    // The dialog asks about replacing an existing file; nothing in this method asks again.
    request.promptOverwrite = true;
    request.startDirectory = captureSettings.imageDirectory;
    const auto path = host_.saveFileDialog(request);
    if (!path) return;
    writeFitsImage(*path);
    host_.statusLog("Image saved to " + *path);
}

// No dialog is needed, since the save gets the image directory and reports the file name it used.
// That name is added to the caption, which is why a redraw follows.
void CNightjarView::save16Command() {
    host_.statusLog("Image sent to 16-bit Fits");
    const imagefiles::Fits16SaveResult result =
        imagefiles::saveFits16(image, captureSettings.imageDirectory, host_);
    if (!result.saved) return;
    display.imageCaption += " " + result.fileName;
    host_.requestRedraw(host::redrawFull);
}

// Both exporters receive the display's own black and white levels, so the export works from the
// levels used on screen.
void CNightjarView::exportCommand(bool jpeg) {
    const bool written =
        jpeg ? imagefiles::saveAsJpegCommand(image, display.blackLevel, display.whiteLevel, host_)
             : imagefiles::saveAsBmpCommand(image, display.blackLevel, display.whiteLevel, host_);
    // Levels reset by the export are the display's too.
    if (written) host_.requestRedraw(host::redrawFull);
}

void CNightjarView::fitsHeaderCommand() {
    FitsHeaderDialog dialog;
    // The dialog edits a copy; the image's cards are replaced only after all four have passed the
    // check.
    dialog.cards = image.meta.fitsUserCards;
    // A card no FITS reader would accept is refused and the dialog shown
    // again with what was typed, until the cards are right or Cancel.
    for (;;) {
        // Cancel leaves the stored cards as they were, also after a refused attempt.
        if (!host_.runDialog(dialog)) return;
        // Keywords are cut before the check so that it judges exactly what will be stored:
        // EXPOSURES, with nine letters, becomes EXPOSURE.
        for (imagefiles::FitsUserCard& card : dialog.cards)
            if (card.keyword.size() > FitsHeaderDialog::keywordLength)
                card.keyword.resize(FitsHeaderDialog::keywordLength);
        // Keeps the first problem found, so the user gets one message per attempt even when
        // several cards are wrong.
        std::optional<std::string> problem;
        for (const imagefiles::FitsUserCard& card : dialog.cards)
            if (!problem) problem = imagefiles::fitsUserCardProblem(card.keyword, card.value);
        if (!problem) break;
        host_.message(*problem);
    }
    image.meta.fitsUserCards = dialog.cards;
    std::string line = "Fits headers defined: ";
    // Logs P1 to P4 for the keywords, then V1 to V4 for the values. The bound 4 must match the
    // size of the dialog's card array.
    for (int i = 0; i < 4; ++i)
        line += common::format("P%d[%s] ", i + 1, dialog.cards[i].keyword.c_str());
    for (int i = 0; i < 4; ++i)
        line += common::format("V%d[%s] ", i + 1, dialog.cards[i].value.c_str());
    host_.statusLog(line);
}

}  // namespace nj::app
