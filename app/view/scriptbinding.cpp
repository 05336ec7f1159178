/*
 * Joins the script interpreter to the view. The view hands the interpreter references to its live
 * records, and hands the binding those records plus a set of callbacks for steps that need the
 * view's private members. A script operation then either changes a record directly, runs a
 * registered menu command, or goes through a callback, so scripts and the user work on the same
 * state. Most operations report failure through a bool, and a few also tell the user through the
 * host.
 */
#include "app/view/scriptbinding.h"

#include "app/settings/configcommands.h"
#include "app/settings/configfile.h"
#include "app/view/nightjarview.h"
#include "imagefiles/bmpexport.h"
#include "imagefiles/fitsloader.h"
#include "imagefiles/jpegexport.h"

namespace nj::app {

// Built while the view is being constructed: only references are taken.
scripting::ScriptContext CNightjarView::scriptContext(host::Host& host) {
    // The host comes in as a parameter because host_ is declared after the public records, so it
    // is not yet bound while they are being initialised. The same holds for commands_ and
    // scriptBinding_: binding references to them is fine, but nothing may be called through them
    // until the view is complete.
    return {.host = host,
            .commands = commands_,
            .image = image,
            .capture = captureSettings,
            .longExposure = longExposure,
            .sequence = capture,
            .calibration = calibration,
            .alignment = alignment,
            .pointer = pointer,
            .lastFileText = lastFileText,
            .titleText = display.titleText,
            .ops = scriptBinding_};
}

// Runs as the initialiser of scriptBinding_, when members declared below it, such as passwords_,
// do not exist yet. Whatever needs those is therefore wrapped in a lambda and looked up when a
// script calls it. The lambdas capture this, which is why the view must not be copied or moved.
ScriptBindingParts CNightjarView::scriptBindingParts() {
    return {
        .host = host_,
        .commands = commands_,
        .image = image,
        .display = display,
        .sourceState = sourceState,
        .remote = remote,
        .aviCommand = aviCommand,
        .videoCommand = videoCommand,
        .connectedSource = [this] { return connectedSource(); },
        .disconnectSource = [this] { disconnectSource(); },
        .connectDriver =
            [this](int number) {
                sources::SourceContext context = sourceContext();
                // The view follows up only when the connection reports a changed frame size.
                if (sources::connectDriverScript(sourceState, context, number).frameSizeChanged)
                    frameSizeChanged();
            },
        .writeFits = [this](const std::string& path) { return writeFitsImage(path); },
        .loadConfig =
            [this](const std::string& path) {
                // The protector is fetched on each call, since passwords_ is constructed after
                // this lambda.
                return settings::loadConfigFile(path, settingsTargets(), passwords_.protector());
            },
        .saveConfig =
            [this](const std::string& path) {
                return settings::saveConfigFile(path, settingsTargets(), passwords_.protector());
            },
        .mount = {.prompts = host_,
                  .log = host_,
                  .ports = guidePorts,
                  .guideSettings = guideSettings,
                  .autoguider = autoguider,
                  .titleText = display.titleText,
                  .guideStarFromImage = guideStarFromImage},
    };
}

// Scripts capture from the cooled camera too (remote control does not).
bool ScriptBinding::captureSourceConnected() {
    return p_.connectedSource() != nullptr;
}

void ScriptBinding::connectVfwDriver(int number) {
    p_.connectDriver(number);
}

void ScriptBinding::connectWdmDevice(int number) {
    // The old source goes first and the number is stored before the command is tried. Number 2
    // runs "source.connectWdm2"; if run returns false, the user gets the message, the previous
    // source stays disconnected and the number stays stored.
    p_.disconnectSource();
    p_.sourceState.wdmDeviceNumber = number;
    const std::string key = "source.connectWdm" + std::to_string(number);
    if (!p_.commands.run(key)) p_.host.message("There is no WDM device " + std::to_string(number));
}

void ScriptBinding::showChangedImage(bool autoContrast) {
    p_.display.imageChanged(autoContrast);
    p_.host.requestRedraw(host::redrawFull);
}

bool ScriptBinding::loadFitsImage(const std::string& path) {
    // A failed load returns before the window size, the valid flag or the caption is touched.
    if (!imagefiles::loadFitsImage(p_.image, path, p_.host, p_.host)) return false;
    p_.host.fitWindowToImage(p_.image.imageWidth, p_.image.imageHeight);
    p_.image.meta.imageValid = true;
    // The caption belonged to the previous image.
    p_.display.imageCaption.clear();
    return true;
}

bool ScriptBinding::saveFitsImage(const std::string& path) {
    return p_.writeFits(path);
}

// Writes with the black and white levels as display holds them now; they are not recomputed here.
// The status line appears only after a successful write.
bool ScriptBinding::exportImage(const std::string& path, bool jpeg) {
    DisplayState& display = p_.display;
    const bool written =
        jpeg
            ? imagefiles::writeJpeg(p_.image, path, display.blackLevel, display.whiteLevel, p_.host)
            : imagefiles::writeBmp(p_.image, path, display.blackLevel, display.whiteLevel, p_.host);
    if (written)
        p_.host.statusLog((jpeg ? imagefiles::savedToPrefix : imagefiles::exportedToPrefix) + path);
    return written;
}

bool ScriptBinding::loadConfigFile(const std::string& path) {
    return p_.loadConfig(path);
}

bool ScriptBinding::saveConfigFile(const std::string& path) {
    if (p_.saveConfig(path)) return true;
    // Reported here, whereas loadConfigFile leaves a failure to its caller.
    settings::reportConfigNotSaved(p_.host, path);
    return false;
}

void ScriptBinding::toggleExternalControl() {
    p_.remote.clipboard().toggle();
}

void ScriptBinding::setFtpText(scripting::FtpText field, const std::string& value) {
    remote::FtpSettings& ftp = p_.remote.settings.ftp;
    switch (field) {
        case scripting::FtpText::server:
            ftp.ftpServer = value;
            break;
        case scripting::FtpText::user:
            ftp.ftpUser = value;
            break;
        case scripting::FtpText::password:
            ftp.ftpPassword = value;
            break;
        case scripting::FtpText::directory:
            ftp.ftpDirectory = value;
            break;
        case scripting::FtpText::fileName:
            ftp.ftpFileName = value;
            break;
        case scripting::FtpText::title:
            ftp.ftpTitle = value;
            break;
    }
}

void ScriptBinding::setFtpSwitch(scripting::FtpSwitch which, bool on) {
    remote::FtpSettings& ftp = p_.remote.settings.ftp;
    switch (which) {
        case scripting::FtpSwitch::enabled:
            ftp.ftpEnabled = on;
            break;
        case scripting::FtpSwitch::timeTag:
            ftp.ftpTimeTag = on;
            break;
        case scripting::FtpSwitch::formatJpeg:
            // The format is kept as a number: 1 for JPEG, 0 when the switch is off.
            ftp.ftpFormat = on ? 1 : 0;
            break;
    }
}

void ScriptBinding::uploadCurrentImage() {
    p_.remote.uploadCurrentImage();
}

std::optional<calibration::StarWindow> ScriptBinding::starWindow() {
    return std::nullopt;  // no star window can be defined yet
}

void ScriptBinding::recordAvi(int seconds, double framesPerSecond, const std::string& path) {
    p_.aviCommand.record(p_.connectedSource(), path, seconds, framesPerSecond);
}

bool ScriptBinding::recordVideo(std::int64_t frames, double seconds, const std::string& path) {
    capture::VideoRecordRequest request;
    request.frameLimit = frames;
    request.secondsLimit = seconds;
    request.path = path;
    // The length check keeps size() - 4 from wrapping round on paths shorter than four characters,
    // which would make substr throw.
    const std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    // "moon.avi" and "moon.AVI" give 1; "moon.ser", "moon.Avi" and a path without an extension
    // give 0.
    request.format = extension == ".avi" || extension == ".AVI" ? 1 : 0;
    return p_.videoCommand.record(p_.connectedSource(), request);
}

}  // namespace nj::app
