#pragma once
// The menu commands of the view: one id, one handler, one update rule each.
#include <string>

namespace nj::app {

enum class CommandId {
    // Capture
    captureSetup,  // "Set&up"
    quickSetup,    // toolbar "Quick setup"
    captureStart,  // "&Start"
    captureAvi,    // "&AVI"
    fitsHeader,    // "&Header"
    // File
    fileLoadFits,  // "Load &FITS image"
    fileSaveFits,  // "Save FI&TS file"
    fileSave16,    // "&Save as 16-bit file"
    fileSaveBmp,   // "Save as &BMP"
    fileSaveJpeg,  // "Save as &JPEG"
    // Dark
    darkFromImage,       // "&Current image as darkframe"
    darkFromFile,        // "&Use darkframe from file"
    darkForDisplay,      // "Auto-subtract for &display only"
    darkForSaving,       // "&Auto-subtract for saving and display"
    darkScale,           // "&Scale current darkframe"
    darkOffset,          // "&Offset current darkframe"
    darkMultiple,        // "&Multiple dark subtraction"
    darkMultipleScaled,  // "Mu&ltiple dark subtraction (scaled)"
    // Flat
    flatFromImage,  // "&Current image as flat field"
    flatFromFile,   // "&Use flat field from file"
    flatOnCapture,  // "&Apply flat field on capture"
    flatBatch,      // "&Batch process images with flat field"
    // View
    contrastAdjust,  // "&Contrast adjust"
    // File
    configLoad,        // "&Load configuration"
    configSave,        // "Save &configuration"
    selectCameraType,  // "Select camera type"
    // Driver, Video and View menus of the frame source
    connectVfw0,  // "Connect &0" .. "Connect &4": names of the drivers found
    connectVfw1,
    connectVfw2,
    connectVfw3,
    connectVfw4,
    disconnect,        // "&Disconnect"
    videoSource,       // "Video &Source"
    videoFormat,       // "Video &Format"
    videoDisplay,      // "Video &Display"
    videoCompression,  // "Video &Compression"
    videoOverlay,      // "Video &Overlay"
    videoPreview,      // "Video &Preview"
    // Camera
    longExposureEnable,   // "&Enable long exposure control"
    longExposureDisable,  // "&Disable long exposure control"
    longExposureSetup,    // "&Setup camera for long exposure"
    setupPort,            // toolbar "Set parallel port to default state", tip "Setup port"
};

struct CommandState {
    bool enabled = true;
    bool checked = false;
    std::string text;  // the menu text
};

// The menu text of a command as built into the program.
std::string commandText(CommandId id);

}  // namespace nj::app
