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
    return {host,        commands_, image,   captureSettings, longExposure,      capture,
            calibration, alignment, pointer, lastFileText,    display.titleText, scriptBinding_};
}

// Scripts capture from the cooled camera too (remote control does not).
bool ScriptBinding::captureSourceConnected() {
    return view_.connectedSource() != nullptr;
}

void ScriptBinding::connectVfwDriver(int number) {
    sources::SourceContext context = view_.sourceContext();
    if (sources::connectDriverScript(view_.sourceState, context, number).frameSizeChanged)
        view_.frameSizeChanged();
}

void ScriptBinding::connectWdmDevice(int number) {
    view_.disconnectSource();
    view_.sourceState.wdmDeviceNumber = number;
    const std::string key = "source.connectWdm" + std::to_string(number);
    if (!view_.commands_.run(key))
        view_.host_.message("There is no WDM device " + std::to_string(number));
}

void ScriptBinding::showChangedImage(bool autoContrast) {
    view_.display.levelsValid = false;
    if (autoContrast) view_.display.autoContrastRequest = true;
    view_.host_.requestRedraw(host::redrawFull);
}

bool ScriptBinding::loadFitsImage(const std::string& path) {
    if (!imagefiles::loadFitsImage(view_.image, path, view_.host_, view_.host_)) return false;
    view_.layoutWindow();
    view_.image.meta.imageValid = true;
    view_.display.imageCaption.clear();
    return true;
}

bool ScriptBinding::saveFitsImage(const std::string& path) {
    return view_.writeFitsImage(path);
}

bool ScriptBinding::exportImage(const std::string& path, bool jpeg) {
    DisplayState& display = view_.display;
    const bool written = jpeg ? imagefiles::writeJpeg(view_.image, path, display.blackLevel,
                                                      display.whiteLevel, view_.host_)
                              : imagefiles::writeBmp(view_.image, path, display.blackLevel,
                                                     display.whiteLevel, view_.host_);
    if (written)
        view_.host_.statusLog((jpeg ? imagefiles::savedToPrefix : imagefiles::exportedToPrefix) +
                              path);
    return written;
}

bool ScriptBinding::loadConfigFile(const std::string& path) {
    return settings::loadConfigFile(path, view_.settingsTargets(), view_.passwords_.protector());
}

bool ScriptBinding::saveConfigFile(const std::string& path) {
    if (settings::saveConfigFile(path, view_.settingsTargets(), view_.passwords_.protector()))
        return true;
    settings::reportConfigNotSaved(view_.host_, path);
    return false;
}

void ScriptBinding::toggleExternalControl() {
    view_.remote.clipboard().toggle();
}

void ScriptBinding::setFtpText(scripting::FtpText field, const std::string& value) {
    remote::FtpSettings& ftp = view_.remote.settings.ftp;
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
    remote::FtpSettings& ftp = view_.remote.settings.ftp;
    switch (which) {
        case scripting::FtpSwitch::enabled:
            ftp.ftpEnabled = on;
            break;
        case scripting::FtpSwitch::timeTag:
            ftp.ftpTimeTag = on;
            break;
        case scripting::FtpSwitch::formatJpeg:
            ftp.ftpFormat = on ? 1 : 0;
            break;
    }
}

void ScriptBinding::uploadCurrentImage() {
    view_.remote.uploadCurrentImage();
}

std::optional<calibration::StarWindow> ScriptBinding::starWindow() {
    return std::nullopt;  // no star window can be defined yet
}

void ScriptBinding::recordAvi(int seconds, double framesPerSecond, const std::string& path) {
    view_.aviCommand.record(view_.connectedSource(), path, seconds, framesPerSecond);
}

bool ScriptBinding::recordVideo(std::int64_t frames, double seconds, const std::string& path) {
    capture::VideoRecordRequest request;
    request.frameLimit = frames;
    request.secondsLimit = seconds;
    request.path = path;
    const std::string extension = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    request.format = extension == ".avi" || extension == ".AVI" ? 1 : 0;
    return view_.videoCommand.record(view_.connectedSource(), request);
}

}  // namespace nj::app
