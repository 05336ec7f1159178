#pragma once
// What scripts ask of the program that only the view can do: the view owns
// the display, the FTP and configuration records and the driver graph, and
// implements this interface with the same calls its menu commands make.
#include <optional>
#include <string>

#include "calibration/starfinder.h"
#include "scripting/mountcoordinates.h"

namespace nj::scripting {

enum class FtpText { server, user, password, directory, fileName, title };
enum class FtpSwitch { enabled, timeTag, formatJpeg };

// The mount and its serial port, shared with autoguiding and the scope pad.
// Each call shows its own messages; the goto calls send the exchange whatever
// the replies were.
class ScriptMount {
  public:
    virtual ~ScriptMount() = default;
    // "opencommport:" with the 1-based port number; true when the port handle is valid.
    virtual bool openPort(int number) = 0;
    // Flushes and closes the port, whoever opened it.
    virtual void closePort() = 0;
    virtual bool portOpen() const = 0;
    // The coordinate commands and the slew command of one goto, already
    // encoded, with the target as numbers; altAz picks the alt-az wording
    // of the messages.
    virtual void gotoExchange(const GotoCommands& commands, bool altAz) = 0;
    // Autoguiding on or off, as "&Autoguide" switches it.
    virtual void setAutoguide(bool on) = 0;
    // The next reference-star selection takes the brightest star of the
    // image far enough inside it instead of waiting for a click.
    virtual void takeNextGuideStarFromImage() = 0;
};

class ScriptOperations {
  public:
    virtual ~ScriptOperations() = default;

    // A source is connected that a capture can use: VfW, WDM, TWAIN or the
    // cooled camera.
    virtual bool captureSourceConnected() = 0;
    // "connectdriver:" (1-based VfW slot) and "connectwdmdriver:" (device 1..8).
    virtual void connectVfwDriver(int number) = 0;
    virtual void connectWdmDevice(int number) = 0;

    // The image changed: new display levels, optionally an automatic
    // contrast pass, and a redraw.
    virtual void showChangedImage(bool autoContrast) = 0;
    // Loads a FITS image (a colour set in colour mode) and fits the window to
    // it; imageValid is set on success. False when it did not load.
    virtual bool loadFitsImage(const std::string& path) = 0;
    // Writes the current image as the FITS save command does.
    virtual bool saveFitsImage(const std::string& path) = 0;
    // BMP or JPEG export at the display levels.
    virtual bool exportImage(const std::string& path, bool jpeg) = 0;
    virtual bool loadConfigFile(const std::string& path) = 0;
    virtual bool saveConfigFile(const std::string& path) = 0;
    // Clipboard control on or off, whatever source is connected.
    virtual void toggleExternalControl() = 0;

    virtual void setFtpText(FtpText field, const std::string& value) = 0;
    virtual void setFtpSwitch(FtpSwitch which, bool on) = 0;
    // Uploads the current image now.
    virtual void uploadCurrentImage() = 0;

    // The star window of the windowed star commands, nullopt when none is defined.
    virtual std::optional<calibration::StarWindow> starWindow() = 0;
    // Records an AVI file from the connected source for this long, with the
    // countdown in the title; only the countdown without a VfW source. Returns
    // when the time is up or the stop keys were pressed.
    virtual void recordAvi(int seconds, double framesPerSecond, const std::string& path) = 0;

    // Records the source's video stream into a SER (or, by the name's
    // extension, AVI) file until frames or seconds (0: no limit), Escape or
    // "Stop"; false when nothing was recorded.
    virtual bool recordVideo(std::int64_t /*frames*/, double /*seconds*/,
                             const std::string& /*path*/) {
        return false;
    }

    // A video recording streams from the source now: nothing may replace
    // the source or take frames from it until it has ended.
    virtual bool recordingVideo() { return false; }

    // The mount, nullptr when this program has no mount control.
    virtual ScriptMount* mount() { return nullptr; }
};

}  // namespace nj::scripting
