#pragma once
// The state owner of the program: the working image, every settings record,
// the connected frame source and the capture sequence. It has no window of
// its own; everything the user sees goes through the host.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/settings/passwordprotector.h"
#include "app/settings/settingsstore.h"
#include "app/settings/settingstargets.h"
#include "app/settings/windowsettings.h"
#include "app/view/bridgeowner.h"
#include "app/view/commands.h"
#include "app/view/displaystate.h"
#include "app/view/portfactoryswitch.h"
#include "app/view/scriptbinding.h"
#include "app/view/shellview.h"
#include "app/view/simulatedmount.h"
#include "app/view/viewguideports.h"
#include "calibration/calibrationbatch.h"
#include "calibration/calibrationstate.h"
#include "calibration/fieldmatching.h"
#include "calibration/pixelfilters.h"
#include "calibration/starmarkers.h"
#include "capture/avicapture.h"
#include "capture/avicapturecommand.h"
#include "capture/capturehooks.h"
#include "capture/capturesequence.h"
#include "capture/demosaic.h"
#include "capture/driftsettings.h"
#include "capture/videorecordcommand.h"
#include "common/capturesettings.h"
#include "common/longexposuresettings.h"
#include "guiding/autoguider.h"
#include "guiding/guidecursor.h"
#include "guiding/guidesettings.h"
#include "host/host.h"
#include "imagefiles/fitswriter.h"
#include "imagefiles/workingimage.h"
#include "ports/cameraportcontroller.h"
#include "ports/longexposurecommands.h"
#include "remote/remotecontrol.h"
#include "scripting/scriptrunner.h"
#include "sources/artemislibrary.h"
#include "sources/driverlist.h"
#include "sources/framesource.h"
#include "sources/sourcecommands.h"
#include "sources/v4l2io.h"
#include "sources/wdmdevices.h"
#include "stacking/alignmentsettings.h"
#include "stacking/combine.h"
#include "stacking/logcombine.h"

namespace nj::app {

enum class ViewKey { escape, altX, ctrlZ, altBackspace };

class CNightjarView : public host::TimerListener, private capture::CaptureHooks {
  public:
    // io reaches the video devices; the system's when none is given.
    explicit CNightjarView(host::Host& host, std::unique_ptr<sources::V4l2Io> io = nullptr);
    ~CNightjarView() override;
    CNightjarView(const CNightjarView&) = delete;
    CNightjarView& operator=(const CNightjarView&) = delete;

    // The menu commands of every subsystem; an unknown key is disabled.
    CommandState commandState(CommandKey key) const { return commands_.state(key); }
    void runCommand(CommandKey key) { commands_.run(key); }
    const common::CommandRegistry& commands() const { return commands_; }

    void onTimer(int id) override;
    void onKey(ViewKey key);

    sources::LiveVideoMode liveVideoMode() const {
        return static_cast<sources::LiveVideoMode>(sourceState.liveVideoMode);
    }
    const sources::DriverFactory& drivers() const { return drivers_; }

    // Takes over a frame source and connects it; false (source dropped) on failure.
    bool connectSource(std::unique_ptr<sources::FrameSource> source, int index = 0);
    void disconnectSource();
    sources::FrameSource* connectedSource() const;

    host::Host& host() { return host_; }

    imagefiles::WorkingImage image;
    common::CaptureSettings captureSettings;
    common::LongExposureSettings longExposure;
    capture::DriftSettings drift;
    capture::ColourMatrix rawMatrix{};
    capture::CaptureSequence capture;
    calibration::CalibrationState calibration;
    sources::SourceState sourceState;
    DisplayState display;
    std::string lastFileText;
    capture::AviRecordingCommand aviCommand;
    // Planetary video at the camera's own rate into SER or AVI files.
    capture::VideoRecordCommand videoCommand;
    PortFactorySwitch portFactory;
    ports::CameraPortController cameraPort;
    // Settings of parts of the program that keep no record of their own yet;
    // read and written back so that nothing is lost between runs.
    stacking::LogCombineSettings logCombine;
    settings::WindowSettings window;
    // Clipboard control, the shell command, the external port and FTP upload.
    remote::RemoteControl remote;
    // Registration: its parameters and what a click on the image means now.
    stacking::AlignmentSettings alignment;
    stacking::PointerState pointer;
    // The script interpreter and its waits.
    scripting::ScriptRunner script;

    // What the window draws, read only.
    ShellView shell() const;
    // The canvas was drawn (ends a script's wait for the drawing).
    void viewDrawn() { script.viewDrawn(); }
    // Renders the image for a drawing with this hint; true when the picture
    // shows the current image.
    bool renderPicture(int redrawHint);
    // The pointer moved to viewX across the image: the guide cursor turns or
    // grows while a wait asks for that.
    void pointerMoved(int viewX);
    // The window's own switches, kept with the settings.
    void setNightVision(bool on) { window.nightVision = on; }
    void setAutoCentre(bool on) { window.autoCentreOff = !on; }
    // Opens a help page for the Help buttons of the port set-up; nullptr
    // once the window has gone.
    void setHelpOpener(std::function<void(const std::string&)> open) {
        cameraPort.openHelp = std::move(open);
    }
    // The window is to close: the capture and a video recording stop, a
    // running script at its next line.
    void requestStopForClose() {
        capture.requestAbort();
        videoCommand.requestStop();
        script.requestAbort();
    }

    // "Cold pixel &setup"
    calibration::ColdPixelOptions coldPixels;
    // The stars the last search marked, shown until the next click.
    calibration::StarMarkers starMarkers;
    // A left click on the view that no wait took.
    void imageClicked();

    // The WDM devices present now (and the pipelines of deviceSettings) into the
    // "WDM devices" menu; done when the window is first shown.
    void enumerateWdmDevices();
    // Source pipelines offered as WDM devices besides those GStreamer finds,
    // and the cooled-camera library; kept with the settings.
    settings::DriverSettings deviceSettings;

    // At first start: asks for the camera type when none was ever chosen.
    void askCameraTypeIfUnset();
    // False for a run that must leave the stored settings alone.
    bool saveSettingsAtExit = true;
    // Where the kept settings are stored on this machine.
    const std::filesystem::path& settingsFilePath() const { return settingsStore_.filePath(); }
    // Connects the driver used last ("Connection failed" when it does not work).
    void reconnectLastDriver();
    // As "&Enable long exposure control" does.
    void enableLongExposure();

    // Guiding: the settings, the guide relays and the mount's serial port
    // (shared by autoguiding and scripts) and the autoguider.
    guiding::GuideSettings guideSettings;
    // The mount when the guide port is INDI: a telescope of an INDI server,
    // connected when first needed and kept while the settings name it.
    guiding::IndiMount indiMount;
    ViewGuidePorts guidePorts;
    guiding::Autoguider autoguider;
    // The next reference-star selection takes the brightest star itself
    // ("guidestar:" in scripts).
    bool guideStarFromImage = false;

    // Answers nightjar-ascom; the host serves its socket.
    BridgeOwner bridge{*this};

  private:
    scripting::ScriptContext scriptContext(host::Host& host);
    ScriptBindingParts scriptBindingParts();

    // Capture hooks.
    sources::FrameSource* frameSource() override { return connectedSource(); }
    void layoutWindow() override;
    std::optional<capture::SaveFailure> saveImage(const std::string& path) override;
    std::optional<capture::ImageSave> imageSave(const std::string& path) override;
    bool writeFitsImage(const std::string& path, imagefiles::FitsSaveFailure* failure = nullptr);
    imagefiles::FitsSaveOptions captureSaveOptions() const;
    void showImage(int redrawHint, bool autoContrast) override;
    void showCaptionOnly() override;
    void setCaption(const std::string& text) override;
    void sequenceFinished() override {
        captureNotice_.clear();
        bridge.captureEnded();
        script.captureFinished();
    }
    void sequenceStarted() override { remote.sequenceStarted(); }
    bool showCaptureNotice(const std::string& text);
    void writeCameraPort(std::uint8_t pattern) override { cameraPort.writeCameraPort(pattern); }
    void setCameraSerialLines(std::uint8_t pattern) override {
        cameraPort.setCameraSerialLines(pattern);
    }
    void calibrateImage() override;
    void balanceFields() override { calibration::matchFieldsCs(image); }
    bool openAviOutput(const std::string& path) override {
        return sequenceAvi_.open(host_, path, image);
    }
    void appendAviImage() override { sequenceAvi_.append(image); }
    void closeAviOutput() override { sequenceAvi_.close(); }
    bool loadBrightestAviFrame(const std::string& path) override {
        return capture::loadBrightestAviFrame(host_, path, image);
    }
    const std::vector<std::int32_t>* darkForMatching() override;
    void frameTaken() override { remote.frameTaken(); }
    void imageFinished() override { remote.imageFinished(); }
    remote::RemoteContext remoteContext(host::Host& host);
    // A VfW, WDM or TWAIN source is connected (what clipboard control needs).
    bool controlSource() const;
    std::optional<capture::ReferencePatch> selectReferenceStar() override;
    stacking::CombineContext combineContext();
    // The image was replaced or changed: new levels and a redraw.
    void showChangedImage(bool autoContrast = false);
    void registerStackingCommands();
    // Escape pressed since the last stacking or video tool started.
    bool stackingStopRequested_ = false;
    std::uint64_t escapeCount_ = 0;  // Escape presses, for waits that began before them
    // A single frame is taken from the source outside a capture: the window is
    // live while it waits, and the source must stay until the grab returns.
    bool frameTaken_ = false;
    void sourceLost() override { disconnectSource(); }
    bool autoguidingActive() override { return autoguider.state.autoguideOn; }
    void startGuiding() override { autoguider.startGuiding(); }
    void guideFrameStep() override { autoguider.guideFrameStep(); }
    void guideImageStep() override;
    void stopGuiding() override { autoguider.stopGuiding(); }

    void registerGuidingCommands();

    // One line per subsystem, and the view's own command modules.
    void registerCommands();
    void registerFileCommands();
    void registerSetupCommands();
    void registerDisplayCommands();
    // Held off while a capture runs: what would change its image or settings.
    void holdCaptureInputCommands();
    sources::SourceContext sourceContext();
    void afterConnect(sources::FrameSource& source);
    void beforeDisconnect(sources::FrameSource& source);
    void attachSimulatedMount(sources::SimulatedSky& simulator);
    void detachSimulatedMount();
    void frameSizeChanged();
    settings::SettingsTargets settingsTargets();
    void loadSettingsAtStart();
    void exportCommand(bool jpeg);
    ports::LongExposureContext longExposureContext();
    calibration::BatchSettings batchSettings() const;
    void applyBatchOutcome(const calibration::BatchOutcome& outcome);

    // Command handlers.
    void loadFitsCommand();
    void saveFitsCommand();
    void save16Command();
    void fitsHeaderCommand();
    void captureSetupCommand();
    void quickSetupCommand();

    host::Host& host_;
    ports::SystemPortFactory systemPorts_;
    common::CommandRegistry commands_;
    ScriptBinding scriptBinding_{scriptBindingParts()};
    std::unique_ptr<sources::V4l2Io> v4l2Io_;
    sources::DriverFactory drivers_;
    // The connected source (in sourceState) is released in the destructor,
    // before the device access above and the mount below go; the mount lets
    // go of the sky when the simulator disconnects.
    SimulatedMountPorts simulatedMount_{systemPorts_};
    std::vector<sources::WdmDevice> wdmDevices_;
    settings::DefaultPasswordProtection passwords_;
    settings::SettingsStore settingsStore_;
    // A fault reported during the running capture, shown after the caption.
    std::string captureNotice_;
    // The AVI file a capture sequence writes its images into.
    capture::SequenceAviOutput sequenceAvi_;
    // Placed, turned and scaled by the guiding commands, drawn over the image.
    guiding::GuideCursor guideCursor_;
};

}  // namespace nj::app
