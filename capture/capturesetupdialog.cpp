/*
 * Moves values between the capture records, the setup dialog and its two sub-dialogs. fromSettings
 * copies the records into a new dialog, and the sub-dialogs work on copies of its fields that are
 * taken back when runDialog returns true. Nothing here writes to the records; applyCaptureSetup
 * does that, after calling clamp.
 */
#include "capture/capturesetupdialog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "capture/capturesetupadvanced.h"
#include "capture/rawmatrixdialog.h"

namespace nj::capture {

CaptureSetupDialog CaptureSetupDialog::fromSettings(const common::CaptureSettings& s,
                                                    const imagefiles::WorkingImage& image,
                                                    const ColourMatrix& rawMatrix) {
    CaptureSetupDialog d;
    d.framesPerImage = s.framesPerImage;
    d.totalImages = s.totalImages;
    d.subjectId = s.fileNamePrefix;
    d.timeLapseMs = s.timeLapseMs;
    d.saveFits = s.saveFits;
    d.colourImages = image.colourImages;
    d.displayDuringCapture = s.displayDuringCapture;
    d.autoAddAligned = s.autoAddAligned;
    d.autoAddFixed = s.autoAddFixed;
    d.focusAid = s.focusAid;
    d.saveAvi = s.saveAvi;
    d.rawColour = s.rawColour;
    d.autoContrastMode = s.autoContrastMode;
    // The records hold fractions and the dialog percentages: 0.25 is shown as 25, and
    // applyCaptureSetup divides by 100 on the way back.
    d.blackPercent = s.blackFraction * 100;
    d.whitePercent = s.whiteFraction * 100;
    d.imageDirectory = s.imageDirectory;
    d.captureMethod = s.captureMethod;
    d.colourMaskText = image.colourMaskText;
    d.debugWdmCapture = s.debugWdmCapture;
    d.rawMatrix = rawMatrix;
    return d;
}

bool CaptureSetupDialog::chooseImageDirectory(host::Prompts& prompts) {
    std::error_code error;
    host::FileDialogRequest request;
    request.title = imageDirectoryTitle;
    request.defaultExtension = "fts";
    // The name itself does not matter, since just the folder part of the answer is used.
    request.initialName = "select directory";
    request.filter = imageDirectoryFilter;
    // If the current directory cannot be read, this yields an empty path instead of throwing.
    request.startDirectory = std::filesystem::current_path(error).string();
    const auto paths = prompts.openFileDialog(request);
    if (!paths || paths->empty()) return false;
    // The user names a (possibly new) file inside the wanted folder.
    const std::filesystem::path folder = std::filesystem::absolute(paths->front(), error);
    // absolute clears the error when it succeeds, so an earlier failure of current_path does not
    // count here.
    if (error) return false;
    // For "/data/moon/x.fts" the parent path is "/data/moon", which is stored as "/data/moon/".
    imageDirectory = common::withTrailingSeparator(folder.parent_path().string());
    return true;
}

bool CaptureSetupDialog::openAdvanced(host::Prompts& prompts) {
    AdvancedCaptureDialog advanced;
    advanced.captureMethod = captureMethod;
    advanced.colourMaskText = colourMaskText;
    advanced.debugWdmCapture = debugWdmCapture;
    if (!prompts.runDialog(advanced)) return false;
    captureMethod = advanced.captureMethod;
    colourMaskText = advanced.colourMaskText;
    debugWdmCapture = advanced.debugWdmCapture;
    return true;
}

bool CaptureSetupDialog::openRawSetup(host::Prompts& prompts) {
    RawMatrixDialog matrix;
    matrix.cells = rawMatrix;
    if (!prompts.runDialog(matrix)) return false;
    rawMatrix = matrix.cells;
    return true;
}

void CaptureSetupDialog::clamp() {
    framesPerImage = std::clamp(framesPerImage, minFramesPerImage, maxFramesPerImage);
    totalImages = std::clamp(totalImages, minTotalImages, maxTotalImages);
    timeLapseMs = std::max(timeLapseMs, minTimeLapseMs);
    // Clamped as an integer so that the result is a valid index into the three radio button
    // labels: -1 becomes 0 and 7 becomes 2.
    const int method = std::clamp(static_cast<int>(captureMethod), 0, 2);
    captureMethod = static_cast<common::CaptureMethod>(method);
    const int contrast = std::clamp(static_cast<int>(autoContrastMode), 0, 2);
    autoContrastMode = static_cast<common::AutoContrastMode>(contrast);
}

}  // namespace nj::capture
