#pragma once
// What a capture sequence asks of the rest of the program. The defaults
// describe a program where that facility is not set up: no camera port is
// open, no autoguider is active, no AVI file is written.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nj::host {
class Prompts;
}

namespace nj::sources {
class FrameSource;
}

namespace nj::capture {

// A reference patch around a star chosen by the user, taken from planeRed
// (minus the dark when one is in use).
struct ReferencePatch {
    int centreX = 0;
    int centreY = 0;
    int halfSize = 70;
    std::vector<std::int32_t> values;  // (2*halfSize+1)^2, row by row; outside pixels unused
    std::vector<bool> inside;          // whether each patch pixel lay inside the image
};

// Why a finished image was not written.
struct SaveFailure {
    std::string reason;     // the system's words ("Permission denied")
    bool reported = false;  // the writer has told the user already (a full disk)
};

// A finished image's save that owns everything it writes: write runs on the
// writer thread (its messages go through the prompts it is given, to be
// shown on the window thread), saved on the window thread once the files
// are on disk.
struct ImageSave {
    std::function<std::optional<SaveFailure>(host::Prompts& prompts)> write;
    std::function<void()> saved;
};

class CaptureHooks {
  public:
    virtual ~CaptureHooks() = default;

    virtual sources::FrameSource* frameSource() = 0;
    // Lays the main window out around the image size.
    virtual void layoutWindow() = 0;
    // Writes the finished image (one file, or a colour set) under this name;
    // the failure when it was not written.
    virtual std::optional<SaveFailure> saveImage(const std::string& path) = 0;
    // The same save as one the writer thread can run, made now from the
    // finished image; nullopt where saveImage is to be used.
    virtual std::optional<ImageSave> imageSave(const std::string& /*path*/) { return std::nullopt; }
    // The finished image is shown (with this redraw hint and whether an
    // automatic contrast pass is wanted), or only its caption changes.
    virtual void showImage(int redrawHint, bool autoContrast) = 0;
    virtual void showCaptionOnly() = 0;
    virtual void setCaption(const std::string& text) = 0;

    // Camera control lines of long exposures.
    virtual void writeCameraPort(std::uint8_t /*pattern*/) {}
    virtual void setCameraSerialLines(std::uint8_t /*pattern*/) {}

    // Evens out the two fields of a high-resolution SAC8 frame (monochrome).
    virtual void balanceFields() {}
    // Dark subtraction and flat fielding of a finished image, as configured.
    virtual void calibrateImage() {}
    // The dark plane to take away when matching stars for aligned stacking;
    // nullptr when no dark is in use.
    virtual const std::vector<std::int32_t>* darkForMatching() { return nullptr; }

    // AVI output of the sequence and the temporary AVI of capture method 2.
    virtual bool openAviOutput(const std::string& /*path*/) { return false; }
    virtual void appendAviImage() {}
    virtual void closeAviOutput() {}
    // Writes the brightest frame of the file into the image planes.
    virtual bool loadBrightestAviFrame(const std::string& /*path*/) { return false; }

    // Autoguiding during the capture.
    virtual bool autoguidingActive() { return false; }
    virtual void startGuiding() {}
    virtual void guideFrameStep() {}
    virtual void guideImageStep() {}
    // At the end of every sequence, whether guiding is still on or not.
    virtual void stopGuiding() {}
    // Lets the user click the reference star; nullopt when none was chosen.
    virtual std::optional<ReferencePatch> selectReferenceStar() { return std::nullopt; }

    // The source went away during the capture (unplugged): it is disconnected.
    virtual void sourceLost() {}

    // A sequence has begun, before its first frame: a shell command that
    // cannot start is reported again in it.
    virtual void sequenceStarted() {}
    // After every frame taken: the shell command on completion.
    virtual void frameTaken() {}
    // After every image: the FTP transfer request.
    virtual void imageFinished() {}
    // After the last image: a waiting script or bridge request is released.
    virtual void sequenceFinished() {}
};

}  // namespace nj::capture
