// Script commands of the capture drivers, the capture settings, the capture
// itself and long exposures.
#include <algorithm>
#include <filesystem>

#include "common/capturesettings.h"
#include "ports/longexposurecommands.h"
#include "scripting/scriptarguments.h"
#include "scripting/scripthandlers.h"
#include "sources/sourcecommands.h"

namespace nj::scripting::handlers {

namespace {

// Upper limits for the values a script may set; the lower limit is 1 for both.
constexpr int maxFramesPerImage = 9000;
constexpr int maxTotalImages = 1200;

// The source streams into a video file: a line that would replace the source
// or take frames from it is refused and reported, and the script goes on.
bool refusedWhileRecording(ScriptRun& run, const char* what) {
    if (!run.c.ops.recordingVideo()) return false;
    run.message(std::string("Script cannot ") + what + " while a video is recorded");
    return true;
}

}  // namespace

void connectDriver(ScriptRun& run) {
    if (refusedWhileRecording(run, "connect a driver")) return;
    if (const std::optional<int> n = run.number()) run.c.ops.connectVfwDriver(*n);
}

void connectWdmDriver(ScriptRun& run) {
    if (refusedWhileRecording(run, "connect a driver")) return;
    if (const std::optional<int> n = run.number()) run.c.ops.connectWdmDevice(*n);
}

// The cooled camera (the INDI camera of the settings, or of the
// environment), as Driver > "Artemis" connects it.
void connectCamera(ScriptRun& run) {
    run.c.commands.run(sources::connectArtemisKey);
}

void disconnectDriver(ScriptRun& run) {
    run.c.commands.run(sources::disconnectKey);
}

void setFramesPerImage(ScriptRun& run) {
    // Held to the range of the capture setup: a sequence of no frames never ends its image.
    if (const std::optional<int> n = run.number())
        run.c.capture.framesPerImage = std::clamp(*n, 1, maxFramesPerImage);
}

void setTotalImages(ScriptRun& run) {
    if (const std::optional<int> n = run.number())
        run.c.capture.totalImages = std::clamp(*n, 1, maxTotalImages);
}

// Sets only the flag; the pixels already in the image are not converted.
void setColour(ScriptRun& run) {
    run.c.image.colourImages = true;
}

void setMonochrome(ScriptRun& run) {
    run.c.image.colourImages = false;
}

void setFileName(ScriptRun& run) {
    run.c.capture.fileNamePrefix = run.argument;
    // Numbering starts again with each new name, so a script that wants another start has to set
    // the file index after the file name.
    run.c.capture.fileNumber = 0;
    run.c.titleText = "Nightjar - scripting: " + run.argument;
    // Called after the title has been set, so that the wait covers the new text.
    run.runner.waitForRedraw();
}

void setFileIndex(ScriptRun& run) {
    if (const std::optional<int> n = run.number()) run.c.capture.fileNumber = *n;
}

// The directory is kept as a full path: a relative one would otherwise be
// taken again from inside itself by the capture.
void setDirectory(ScriptRun& run) {
    std::error_code error;
    // The error_code form reports a bad directory through error instead of throwing out of the
    // script command.
    std::filesystem::current_path(run.argument, error);
    if (error) {
        run.message("Cannot enter the directory " + run.argument);
        run.c.capture.imageDirectory = run.argument;
        return;
    }
    // Reading the directory back after the change turns a relative name into a full path: from
    // /data, the argument m31 gives /data/m31 before the separator is added.
    run.c.capture.imageDirectory =
        common::withTrailingSeparator(std::filesystem::current_path(error).string());
}

void autoSaveImages(ScriptRun& run) {
    run.c.capture.saveFits = true;
}

void noSaveImages(ScriptRun& run) {
    run.c.capture.saveFits = false;
}

void startCapture(ScriptRun& run) {
    if (refusedWhileRecording(run, "start capture")) return;
    if (!run.c.ops.captureSourceConnected()) {
        run.message("Script cannot start capture without a driver connected");
        return;
    }
    run.runner.runCapture();
}

void captureAvi(ScriptRun& run) {
    if (refusedWhileRecording(run, "record an AVI")) return;
    const std::optional<AviFields> fields = readAviFields(run.argument);
    if (!fields) {
        run.message("Arguments not understood in " + run.line +
                    "\nSeparate the three arguments with commas.");
        return;
    }
    run.c.ops.recordAvi(fields->seconds, fields->framesPerSecond, fields->path);
}

void recordVideo(ScriptRun& run) {
    if (refusedWhileRecording(run, "record another video")) return;
    if (run.c.sequence.running()) {
        run.message("Script cannot record a video while a capture runs");
        return;
    }
    const std::optional<VideoFields> fields = readVideoFields(run.argument);
    if (!fields) {
        run.message("Arguments not understood in " + run.line +
                    "\nSeparate the three arguments with commas.");
        return;
    }
    run.c.ops.recordVideo(fields->frames, fields->seconds, fields->path);
}

// Enabling and disabling have keys of their own, so no test of the current state is needed here,
// unlike with the dark and flat toggles.
void enableExtended(ScriptRun& run) {
    run.c.commands.run(ports::longExposureEnableKey);
}

void disableExtended(ScriptRun& run) {
    run.c.commands.run(ports::longExposureDisableKey);
}

void resetParallelPort(ScriptRun& run) {
    // Resetting the port means running the registered port setup command.
    run.c.commands.run(ports::setupPortKey);
}

// The number is taken as milliseconds, as for the two times below; if none can be read, the
// earlier time stays.
void setExposureTime(ScriptRun& run) {
    if (const std::optional<int> ms = run.number()) run.c.longExposure.exposureMs = *ms;
}

void setFinaleTime(ScriptRun& run) {
    if (const std::optional<int> ms = run.number()) run.c.longExposure.finaleMs = *ms;
}

void setPostExposureTime(ScriptRun& run) {
    if (const std::optional<int> ms = run.number()) run.c.longExposure.postMs = *ms;
}

}  // namespace nj::scripting::handlers
