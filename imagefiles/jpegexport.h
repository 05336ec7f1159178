#pragma once
// Export of the image as the display shows it, as a JPEG file (libjpeg at
// its default settings, quality 75): RGB for colour, one grey component for
// monochrome. Uses the level mapping of the BMP export.
#include <string>

#include "host/host.h"
#include "imagefiles/bmpexport.h"
#include "imagefiles/workingimage.h"

namespace nj::imagefiles {

inline constexpr const char* savedToPrefix = "Saved to ";
inline constexpr const char* jpegErrorPrefix = "JPEG error: ";

// Writes the image at its full width. Resets inverted levels. A libjpeg
// failure is caught (it never ends the program), shown as a message with its
// reason in the log, and leaves the target untouched; false then.
bool writeJpeg(const imagefiles::WorkingImage& image, const std::string& path, int& blackLevel,
               int& whiteLevel, host::Host& host);

// "Save as &JPEG": the save dialog, writeJpeg and the log line "Saved to " +
// path (only when the file was written). True when written.
host::FileDialogRequest saveAsJpegRequest(const std::string& objectName);
bool saveAsJpegCommand(const imagefiles::WorkingImage& image, int& blackLevel, int& whiteLevel,
                       host::Host& host);

}  // namespace nj::imagefiles
