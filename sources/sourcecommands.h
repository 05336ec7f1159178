#pragma once
// Which capture driver is connected, and the Driver, Video and View menu
// commands that act on it, as functions over a state record the view owns.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/commandregistry.h"
#include "host/prompts.h"
#include "host/statuslog.h"
#include "host/window.h"
#include "sources/driverlist.h"
#include "sources/framesource.h"
#include "sources/gststreamformats.h"
#include "sources/sanescanner.h"

namespace nj::sources {

// Menu keys. "Connect &0" .. "Connect &4" are connectVfwKeys[0..4].
inline constexpr std::array<common::CommandKey, 5> connectVfwKeys{
    "source.connectVfw0", "source.connectVfw1", "source.connectVfw2", "source.connectVfw3",
    "source.connectVfw4"};
inline constexpr common::CommandKey disconnectKey = "source.disconnect";
inline constexpr common::CommandKey videoSourceKey = "source.videoSource";
inline constexpr common::CommandKey videoFormatKey = "source.videoFormat";
inline constexpr common::CommandKey videoDisplayKey = "source.videoDisplay";
inline constexpr common::CommandKey videoCompressionKey = "source.videoCompression";
inline constexpr common::CommandKey videoOverlayKey = "source.videoOverlay";
inline constexpr common::CommandKey videoPreviewKey = "source.videoPreview";
inline constexpr common::CommandKey videoPreviewRateKey = "source.videoPreviewRate";

// "Connect 1" .. "Connect 8" of WDM devices are connectWdmKeys[0..7].
inline constexpr std::array<common::CommandKey, 8> connectWdmKeys{
    "source.connectWdm1", "source.connectWdm2", "source.connectWdm3", "source.connectWdm4",
    "source.connectWdm5", "source.connectWdm6", "source.connectWdm7", "source.connectWdm8"};
inline constexpr common::CommandKey connectTwainKey = "source.connectTwain";
inline constexpr common::CommandKey connectArtemisKey = "source.connectArtemis";
inline constexpr common::CommandKey indiCameraKey = "source.indiCamera";

inline constexpr int maxWdmDevices = 8;
inline constexpr int lastDriverWdmBase = 100;  // 101..108: WDM device n
inline constexpr int lastDriverTwain = 200;

// What the Driver, Video and View commands keep. The integers are plain,
// with 0 = false, as they are kept in the settings.
struct SourceState {
    // The one connected source, whatever its kind.
    std::unique_ptr<FrameSource> source;
    // 1 while the connected source is of that kind (whether or not its
    // device is still there), else 0.
    int vfwConnected() const { return holds(common::SourceKind::vfw); }
    int wdmConnected() const { return holds(common::SourceKind::wdm); }
    int twainConnected() const { return holds(common::SourceKind::twain); }
    int artemisConnected() const { return holds(common::SourceKind::artemis); }
    // 2 while the WDM device's pipeline runs, else 0.
    int wdmRunning() const { return wdmConnected() ? 2 : 0; }

    SourceCapabilities vfwCaps;
    int vfwDriverIndex = -1;
    std::array<std::string, maxVfwDrivers> vfwDriverNames;
    int vfwDriverCount = 0;
    int liveVideoMode = 0;  // LiveVideoMode as int
    int previewIntervalMs = 250;
    int wdmDeviceNumber = 0;  // 1..8
    std::array<std::string, maxWdmDevices> wdmDeviceNames;
    int wdmShowStreamFormat = 0;  // the next WDM connect shows the stream-format page first
    // Per device number - 1: the format each WDM device was last given or asked for.
    std::array<StreamFormat, maxWdmDevices> wdmStreamFormats;
    int artemisConnecting = 0;  // while the camera connects (the window goes on)
    int lastDriver = -1;  // registry "LastDriver"
    int hollisBrant = 0;  // WDM render mode ("HollisBrant"), set by hand only
    int cameraType = -1;  // registry "CAMTYPE"

  private:
    int holds(common::SourceKind kind) const { return source && source->kind() == kind ? 1 : 0; }
};

// Start-up: the names of the driver list into the record.
void fillVfwDriverNames(SourceState& state, const std::vector<DriverEntry>& drivers);
// The names of the WDM devices into the eight slots.
void fillWdmDeviceNames(SourceState& state, const std::vector<std::string>& names);

// What the commands work with. The view owns all of it.
struct SourceContext {
    host::Prompts& prompts;
    host::StatusLogSink& log;
    host::Window& window;
    int& imageWidth;
    int& imageHeight;
    // Makes the source for VfW slot n (DriverFactory::create); nullptr when none.
    std::function<std::unique_ptr<FrameSource>(int)> createVfw;

    // Optional hooks.
    std::function<void(FrameSource&)> afterConnect = {};      // e.g. wiring the simulator's ports
    std::function<void(FrameSource&)> beforeDisconnect = {};  // before the source is released
    // Makes the source for WDM device n (1..8); nullptr when there is none.
    std::function<std::unique_ptr<FrameSource>(int deviceNumber)> createWdm = {};
    // The TWAIN-kind (SANE) devices present, and the source for one of them.
    std::function<std::vector<SaneDeviceInfo>()> listTwain = {};
    std::function<std::unique_ptr<FrameSource>(const SaneDeviceInfo&)> createTwain = {};
    std::string* twainWindowTitle = nullptr;  // takes the name of the source chosen
    std::function<void()> twainPreview = {};  // the TWAIN source's own window
    std::function<void()> disconnectArtemis = {};
    // Makes the (unconnected) cooled-camera source.
    std::function<std::unique_ptr<FrameSource>()> createArtemis = {};
    // The INDI server and camera the cooled camera uses (the settings), and
    // how the cameras of a server are found.
    std::string* indiServer = nullptr;
    std::string* indiCamera = nullptr;
    std::function<bool(const std::string& server, std::vector<std::string>& cameras)>
        listIndiCameras = {};
};

struct SourceCommandResult {
    // The frame size was taken into imageWidth/imageHeight: the caller clears
    // imageValid and discards the dark frame (darkPresent, darkForDisplay,
    // darkForSaving).
    bool frameSizeChanged = false;
    bool connected = false;
};

// "Connect &0" .. "Connect &4". Ignored while any VfW, WDM or TWAIN source
// is connected. Logs "VfW driver %d connected" before trying.
SourceCommandResult connectVfwDriver(SourceState& state, SourceContext& context, int n);
// WDM devices > "Connect 1" .. "Connect 8" (and the script command). Ignored
// while any VfW, WDM or TWAIN source is connected. Logs "WDM driver %d
// connected" whatever the outcome.
SourceCommandResult connectWdmDevice(SourceState& state, SourceContext& context, int n);
// "Twain devices": the user picks a source; it is opened and logged as
// "Twain driver <name> selected". Nothing is logged when none is picked.
SourceCommandResult selectTwainSource(SourceState& state, SourceContext& context);
// Driver > "Artemis": loads the camera library and connects the camera,
// logging "Artemis driver connected" or "Artemis driver connection failed".
// Another source connected before is disconnected first.
SourceCommandResult connectArtemis(SourceState& state, SourceContext& context);
// Driver > "INDI &camera...": the dialog "INDI camera" chooses the server and
// its camera, kept in the settings; OK connects that camera as "Artemis" does.
SourceCommandResult chooseIndiCamera(SourceState& state, SourceContext& context);
// Driver > "&Disconnect": VfW, WDM, TWAIN, Artemis in that order.
void disconnectSources(SourceState& state, SourceContext& context);
// For the remote-control bridge; "Connection failed" when it does not work.
SourceCommandResult reconnectLastDriver(SourceState& state, SourceContext& context);
// Script "connectdriver:" with a 1-based number.
SourceCommandResult connectDriverScript(SourceState& state, SourceContext& context, int number);

SourceCommandResult videoSourceCommand(SourceState& state, SourceContext& context);
SourceCommandResult videoFormatCommand(SourceState& state, SourceContext& context);
void videoDisplayCommand(SourceState& state, SourceContext& context);
void videoCompressionCommand(SourceState& state, SourceContext& context);
void videoOverlayCommand(SourceState& state, SourceContext& context);
void videoPreviewCommand(SourceState& state, SourceContext& context);
// "Video preview &rate": asks for the interval (25..1000 ms) and restarts a
// running preview at it.
void videoPreviewRateCommand(SourceState& state, SourceContext& context);

enum class SourceCommand {
    connectVfw,        // "Connect &0" .. "Connect &4", index 0..4
    connectWdm,        // "Connect 1" .. "Connect 8", index 1..8
    twainDevices,      // "Twain devices"
    artemis,           // "Artemis"
    indiCamera,        // "INDI &camera..."
    disconnect,        // "&Disconnect"
    videoSource,       // "Video &Source"
    videoFormat,       // "Video &Format"
    videoDisplay,      // "Video &Display"
    videoCompression,  // "Video &Compression"
    videoOverlay,      // "Video &Overlay"
    videoPreview,      // "Video &Preview"
    videoPreviewRate,  // "Video preview &rate"
};

struct SourceCommandState {
    bool enabled = false;
    bool checked = false;
    std::string text;
};

// The menu update rule of a command; index as noted at SourceCommand.
SourceCommandState sourceCommandState(const SourceState& state, SourceCommand command,
                                      int index = 0);

// The Driver, Video and View commands into the registry. The context is
// asked afresh for every run; frameSizeChanged follows a new frame size.
void registerSourceCommands(common::CommandRegistry& registry, SourceState& state,
                            std::function<SourceContext()> context,
                            std::function<void()> frameSizeChanged);

}  // namespace nj::sources
