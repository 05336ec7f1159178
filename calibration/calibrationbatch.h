#pragma once
// What the calibration batches share: the file choice, the output names and
// the loop that loads, processes and saves each file.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/capturesettings.h"
#include "host/host.h"
#include "imagefiles/batchfiles.h"
#include "imagefiles/workingimage.h"

namespace nj::calibration {

inline constexpr std::string_view darkSuffix = "_dark";
inline constexpr std::string_view flatSuffix = "_flat";
using imagefiles::colourFitsFilter;
using imagefiles::fitsFilter;
// Progress in the window title while a batch runs, and the title after it.
inline constexpr const char* batchProgressTitle = "Processing image %d of %d";
inline constexpr const char* normalWindowTitle =
    "Nightjar - image capture application from Tarnhill";
// Log lines of files a batch could not process or save.
inline constexpr const char* batchLoadFailedLine = "Not processed, the file could not be loaded: ";
inline constexpr const char* batchTwoDotsLine = "Not saved, more than one dot in the file name: ";
inline constexpr const char* batchOverwriteLine = "Not saved, it would overwrite a selected file: ";
inline constexpr const char* batchOverwriteInUseLine =
    "Not saved, it would overwrite the dark or flat in use: ";
inline constexpr const char* batchWriteFailedLine = "Not saved, the file could not be written: ";

// What the batch commands need from the view besides the image and the state.
struct BatchSettings {
    std::string imageDirectory;
    int framesPerImage = 1;  // written into the saved headers
    common::AutoContrastMode autoContrastMode = common::AutoContrastMode::none;
    int imagesLeft = 0;  // the capture sequence's remaining-image count
};

struct BatchOutcome {
    int processed = 0;  // files loaded and processed
    int saved = 0;      // files (or colour sets) written
    int skipped = 0;    // files not loaded or not saved
    // The view shows the last image: its levels are stale and it was redrawn.
    bool imageShown = false;
    // The next drawing picks the levels itself, as after a capture.
    bool autoContrastRequest = false;
};

// The output name of a batch input: in colour mode the colour tags leave the
// file name, then the dot of the file name becomes suffix + ".". Empty when
// the file name has no dot or more than one. ("m42(red).fit", "_dark") ->
// "m42_dark.fit"; saving it as a colour set puts the tags back.
std::optional<std::string> batchOutputName(const std::string& path, std::string_view suffix,
                                           bool colourImages);

using imagefiles::chooseBatchFiles;

// Runs process on each file after loading it (a file that fails to load is
// logged and skipped) and saves the result under its output name, never over
// one of the selected files nor over filesInUse (the dark and flat files).
// Wait cursor and progress title throughout.
// lastLoaded tells whether the image holds the last file at the end.
struct BatchRun {
    BatchOutcome outcome;
    bool lastLoaded = false;
};
BatchRun runBatch(imagefiles::WorkingImage& image, const std::vector<std::string>& paths,
                  const std::vector<std::string>& filesInUse, std::string_view suffix,
                  const BatchSettings& settings, host::Host& host,
                  const std::function<void(const std::string& path)>& process);

// Whether an automatic contrast pass follows a batch, as after a capture.
bool autoContrastAfterBatch(const BatchSettings& settings);

}  // namespace nj::calibration
