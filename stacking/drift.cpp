/*
 * Finds the drift of a star between two files and switches the drift command on and off.
 * setupDriftCommand shows the dialog, runs MeasureDrift if the user asks for it, shows the dialog
 * again with the rates now held and then enables the command. MeasureDrift loads each file in
 * turn, waits for a click on the star and divides the displacement by the minutes between the two
 * files. The functions share one DriftSettings, whose configured flag must be set before
 * enableDriftCommand will turn drift on.
 */
#include "stacking/drift.h"

#include "common/textformat.h"
#include "stacking/stackingdialogs.h"

namespace nj::stacking {

namespace {

// Kept per file, because loading the second one replaces the time in the image metadata.
struct StarSighting {
    PixelPoint position;
    std::time_t time = 0;
    int millis = 0;
};

// Runs the dialog; determine: the user asked for the drift test instead.
bool runDriftDialog(host::Prompts& prompts, capture::DriftSettings& drift, bool offerTest,
                    bool& determine) {
    DriftDialog dialog;
    dialog.rateX = drift.rateX;
    dialog.rateY = drift.rateY;
    dialog.frameRate = drift.framesPerMinute;
    dialog.showDetermine = offerTest;
    // Cancelling leaves both drift and determine untouched, so the caller must give determine a
    // value first.
    if (!prompts.runDialog(dialog)) return false;
    // With offerTest false the choice is ignored, so the second showing of the dialog cannot ask
    // for another test.
    determine = offerTest && dialog.determineRates;
    // Asking for the test drops whatever was typed into the dialog; the earlier rates remain if
    // the test then fails.
    if (!determine) {
        drift.rateX = dialog.rateX;
        drift.rateY = dialog.rateY;
        drift.framesPerMinute = dialog.frameRate;
    }
    return true;
}

}  // namespace

// Returns true only when new rates were written. Each way of returning false comes before the
// first assignment to drift, so the old values survive.
bool MeasureDrift(CombineContext& context, capture::DriftSettings& drift) {
    host::Host& host = context.host;
    host.pushWaitCursor();
    struct CursorScope {
        host::Host& host;
        ~CursorScope() { host.popWaitCursor(); }
    } cursorScope{host};

    const std::optional<CombineSelection> selection = selectCombineFiles(combineDriftTest, context);
    if (!selection) return false;
    if (selection->paths.size() != 2) {
        host.message(analysisNeedsTwoText);
        return false;
    }

    host.setCombiningInProgress(true);
    RegistrationContext registration{.host = host,
                                     .image = context.image,
                                     .settings = context.alignment,
                                     .pointer = context.pointer,
                                     .showImage = context.showImage,
                                     .forgetDark = context.forgetDark};
    StarSighting sightings[2];
    // Failures leave the loop through this flag instead of returning, so that the pointer mode and
    // the combining flag are reset below in every case.
    bool complete = true;
    for (int i = 0; i < 2 && complete; ++i) {
        if (!loadSeriesFile(context, selection->paths[i], selection->width, selection->height)) {
            complete = false;
            break;
        }
        const host::PointerEvent click = showAndWait(registration, host::modePickFeature);
        if (click.answer == host::PointerAnswer::cancelled) {
            complete = false;
            break;
        }
        // Every press counts here, also one below the image.
        sightings[i].position = {click.x, click.y};
        if (context.alignment.refineManual) {
            const PlaneView plane{context.image.planeRed.data(), context.image.imageWidth,
                                  context.image.imageHeight};
            sightings[i].position = RefineStarPosition(plane, click.x, click.y);
        }
        sightings[i].time = context.image.meta.imageTime;
        sightings[i].millis = context.image.meta.imageMillis;
    }
    context.pointer.interactionMode = host::modeIdle;
    host.setCombiningInProgress(false);
    if (context.showImage) context.showImage();
    if (!complete) return false;

    // The milliseconds may make up for a part of a second: 12:00:00.800 to 12:01:00.200 is 60 -
    // 0.6 = 59.4 seconds, or 0.99 minutes.
    const double minutes = (static_cast<double>(sightings[1].time - sightings[0].time) +
                            (sightings[1].millis - sightings[0].millis) / 1000.0) /
                           60.0;
    if (minutes == 0) {
        // A rate over no time at all would be infinite or undefined.
        host.message(sameTimeText);
        return false;
    }
    // First minus second, so the rate has the opposite sign to the star's movement: from x 110 to
    // 104 in 2 minutes gives 3 per minute. Choosing the files in reverse order changes the sign of
    // both distance and time and gives the same rate.
    drift.rateX = (sightings[0].position.x - sightings[1].position.x) / minutes;
    drift.rateY = (sightings[0].position.y - sightings[1].position.y) / minutes;
    const imagefiles::ImageMetadata& second = context.image.meta;
    // The image still holds the second file's metadata, loaded last. 10 frames in 300 seconds give
    // 10 * 60 / 300 = 2 per minute; the fallback of 1 avoids dividing by an exposure of 0.
    drift.framesPerMinute = second.exposureSeconds > 0
                                ? second.fileFramesPerImage * 60.0 / second.exposureSeconds
                                : 1.0;
    if (second.fileFramesPerImage == 1) host.message(singleFrameText);
    return true;
}

void setupDriftCommand(CombineContext& context, capture::DriftSettings& drift,
                       common::CaptureSettings& captureSettings, CaptureDarkOptions dark) {
    host::Host& host = context.host;
    bool determine = false;
    if (!runDriftDialog(host, drift, true, determine)) return;
    if (determine) {
        // The test works on monochrome files whatever the colour mode.
        const bool colour = context.image.colourImages;
        context.image.colourImages = false;
        // The result is not needed: after a failed test the dialog below shows the rates held
        // before.
        MeasureDrift(context, drift);
        // Put back before the plane test that follows, which then asks for the planes the colour
        // mode needs.
        context.image.colourImages = colour;
        // A monochrome test image is no colour picture.
        if (!holdsAllPlanes(context.image)) context.image.meta.imageValid = false;
        // Cancel keeps what the test found; OK takes the values as edited.
        bool again = false;
        runDriftDialog(host, drift, false, again);
    }
    // Must come before enableDriftCommand, which does not turn drift on without it.
    drift.configured = true;
    enableDriftCommand(drift, captureSettings, dark, host);
    host.statusLog(common::format("Drift setup: dX[%lf] dY[%lf] Fr[%lf]", drift.rateX, drift.rateY,
                                  drift.framesPerMinute));
}

void enableDriftCommand(capture::DriftSettings& drift, common::CaptureSettings& captureSettings,
                        CaptureDarkOptions dark, host::Host& host) {
    if (captureSettings.autoAddAligned) {
        host.message(driftNotWithAutoAddText);
        captureSettings.autoAddAligned = false;
    }
    // A dark that is present but used for neither display nor saving causes no message and is left
    // alone.
    if (dark.darkForDisplay || dark.darkForSaving) {
        host.message(driftNotWithDarkText);
        dark.darkPresent = false;
        dark.darkForSaving = false;
        dark.darkForDisplay = false;
    }
    if (!drift.configured) return;
    drift.enabled = true;
    host.statusLog(driftEnabledLine);
}

common::CommandState enableDriftRule(const capture::DriftSettings& drift) {
    return {drift.configured, drift.enabled, {}};
}

// The rates and the configured flag stay, so drift can be enabled again without another setup.
void disableDriftCommand(capture::DriftSettings& drift, host::StatusLogSink& log) {
    drift.enabled = false;
    log.statusLog(driftDisabledLine);
}

// The second value is the inverse of the one in enableDriftRule, so exactly one of the two
// commands has it set.
common::CommandState disableDriftRule(const capture::DriftSettings& drift) {
    return {drift.configured, !drift.enabled, {}};
}

}  // namespace nj::stacking
