/*
 * Runs the capture setup dialog against the records held in a CaptureSetupContext. runCaptureSetup
 * fills a dialog from them, shows it and, on confirmation, hands it to applyCaptureSetup, which
 * clamps the numbers, copies the values into the records and then runs checks that may switch
 * options off again. Options switched off that way are copied back into the dialog, because the
 * summary line is built from the dialog and not from the settings.
 */
#include "capture/capturesetup.h"

#include <filesystem>
#include <system_error>

#include "capture/imageops.h"
#include "common/textformat.h"

namespace nj::capture {

namespace {

char flag(bool on) {
    return on ? 'x' : ' ';
}

bool longExposureControlOn(const common::LongExposureSettings& s) {
    return s.parallelControl || s.serialControl;
}

void makeCurrentDirectory(const std::string& directory) {
    if (directory.empty()) return;
    // A missing directory is reported by the next capture start.
    std::error_code error;
    // The error_code overload keeps a failed change from throwing, so the remaining values are
    // still stored.
    std::filesystem::current_path(directory, error);
}

void storeValues(CaptureSetupContext& c, const CaptureSetupDialog& d) {
    common::CaptureSettings& s = c.settings;
    s.totalImages = d.totalImages;
    // A new prefix starts its own numbering at 000.
    if (d.subjectId != s.fileNamePrefix) s.fileNumber = 0;
    // Must follow the comparison above, which needs the old prefix.
    s.fileNamePrefix = d.subjectId;
    s.saveFits = d.saveFits;
    s.captureMethod = d.captureMethod;
    c.image.colourMaskText = d.colourMaskText;
    s.imageDirectory = d.imageDirectory;
    makeCurrentDirectory(s.imageDirectory);
    c.image.colourImages = d.colourImages;
    s.displayDuringCapture = d.displayDuringCapture;
    s.autoAddAligned = d.autoAddAligned;
    s.autoAddFixed = d.autoAddFixed;
    s.timeLapseMs = d.timeLapseMs;
    s.focusAid = d.focusAid;
    s.debugWdmCapture = d.debugWdmCapture;
    s.rawColour = d.rawColour;
    c.rawMatrix = d.rawMatrix;
}

// Each check sees what the one before left.
void checkAviSaving(CaptureSetupContext& c) {
    common::CaptureSettings& s = c.settings;
    if (s.saveAvi && s.framesPerImage > 1 && !s.saveFits) {
        c.host.message(aviOffNoFitsText);
        s.saveAvi = false;
    }
    // At most one of the first two checks fires. With 4 frames per image and saveFits on, the
    // first is skipped, this one clears saveAvi, and the two below stay silent.
    if (s.saveAvi && s.framesPerImage > 1 && s.saveFits) {
        c.host.message(aviOffWithFitsText);
        s.saveAvi = false;
    }
    if (s.saveAvi && s.saveFits) c.host.message(aviAndFitsText);
    if (s.saveAvi && !c.image.colourImages) c.host.message(aviMonochromeText);
}

void checkDriftAutoAdd(CaptureSetupContext& c) {
    if (!c.drift.enabled) return;
    // Pointers let the loop clear the settings themselves; with both flags on, the message is
    // shown twice.
    for (bool* autoAdd : {&c.settings.autoAddAligned, &c.settings.autoAddFixed}) {
        if (!*autoAdd) continue;
        c.host.message(driftAutoAddText);
        *autoAdd = false;
    }
}

}  // namespace

bool runCaptureSetup(CaptureSetupContext& c) {
    CaptureSetupDialog dialog = CaptureSetupDialog::fromSettings(c.settings, c.image, c.rawMatrix);
    // The driver's live video would draw over the dialog.
    const bool pauseVideo = c.source && c.source->kind() == common::SourceKind::vfw &&
                            c.liveVideo != sources::LiveVideoMode::none;
    if (pauseVideo) c.source->setLiveVideo(sources::LiveVideoMode::none);
    const bool confirmed = c.host.runDialog(dialog);
    // Runs after OK and cancel alike, and before the settings are applied.
    if (pauseVideo) c.source->setLiveVideo(c.liveVideo);
    if (confirmed) applyCaptureSetup(c, dialog);
    c.host.statusLog(captureSetupSummary(dialog, c.longExposure.cameraPort));
    return confirmed;
}

void applyCaptureSetup(CaptureSetupContext& c, CaptureSetupDialog& d) {
    // Comes first so that the comparison below sees values in range: 0 frames per image becomes 1
    // and then matches a stored 1.
    d.clamp();
    common::CaptureSettings& s = c.settings;
    imagefiles::WorkingImage& image = c.image;

    // Has to run before framesPerImage and colourImages are stored, or the old and new values
    // would be equal and the change would go unnoticed.
    if (d.colourImages != image.colourImages || d.framesPerImage != s.framesPerImage) {
        // The callback may be unset, and calling an empty std::function throws.
        if (c.discardDark) c.discardDark();
        image.meta.imageValid = false;
    }

    s.framesPerImage = d.framesPerImage;
    if (s.framesPerImage > 1 && longExposureControlOn(c.longExposure))
        c.host.message(longExposureFramesText);

    storeValues(c, d);

    if (s.focusAid)
        resetFocusHistory(image);
    else
        image.focus = imagefiles::FocusHistory{};

    s.autoContrastMode = d.autoContrastMode;
    s.blackFraction = d.blackPercent / 100;
    s.whiteFraction = d.whitePercent / 100;
    // Stored just before checkAviSaving, which also relies on the framesPerImage, saveFits and
    // colourImages stored above.
    s.saveAvi = d.saveAvi;

    checkAviSaving(c);
    if (s.totalImages > 120 && s.saveFits)
        c.host.message(common::format(manyImagesText, s.totalImages));
    // Comes after storeValues, so the image already holds the new mask text.
    deriveChannelMasks(image);
    checkDriftAutoAdd(c);

    // The summary line reports what is now in force.
    d.saveAvi = s.saveAvi;
    d.autoAddAligned = s.autoAddAligned;
    d.autoAddFixed = s.autoAddFixed;
}

std::string captureSetupSummary(const CaptureSetupDialog& d, int comValue) {
    return common::format(
        "Capture setup :Adc[%c] Adf[%c] AVI[%c] Dis[%c] Foc[%c] Raw[%c] Sav[%c] Col[%c] Wde[%c] "
        "Blk[%6.3lf] Whi[%6.3lf] Cap[%d] Com[%d] Frm[%d] Img[%d] Tml[%d] Con[%d] S16[%s] S16[%s] "
        "S16[%s] Dir[%s] Sub[%s]",
        flag(d.autoAddAligned), flag(d.autoAddFixed), flag(d.saveAvi), flag(d.displayDuringCapture),
        flag(d.focusAid), flag(d.rawColour), flag(d.saveFits), flag(d.colourImages),
        flag(d.debugWdmCapture), d.blackPercent, d.whitePercent, static_cast<int>(d.captureMethod),
        comValue, d.framesPerImage, d.totalImages, d.timeLapseMs,
        static_cast<int>(d.autoContrastMode), d.colourMaskText[imagefiles::mask16].c_str(),
        d.colourMaskText[imagefiles::mask24].c_str(), d.colourMaskText[imagefiles::mask32].c_str(),
        d.imageDirectory.c_str(), d.subjectId.c_str());
}

}  // namespace nj::capture
