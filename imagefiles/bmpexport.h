#pragma once
// Export of the image as the display shows it: values mapped through the
// black and white levels to 0..255 and written as a Windows bitmap. The
// level mapping and the replace-on-success output file serve the JPEG
// export as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "host/host.h"
#include "imagefiles/workingimage.h"

namespace nj::imagefiles {

// "%s" is the path.
inline constexpr const char* exportOpenFailedText = "The file %s could not be opened";
inline constexpr const char* exportWriteFailedText = "There was an error writing the file";
inline constexpr const char* exportedToPrefix = "Exported to ";

// Levels that cannot map anything (black at or above white) become 0 and 255;
// the caller keeps them for the display too.
void resetInvertedLevels(int& blackLevel, int& whiteLevel);

// trunc((v - black) * 256 / (white - black)) for v above black, else 0,
// limited to 255. Needs black < white. Exact in 64-bit arithmetic.
std::uint8_t levelByte(std::int32_t value, int blackLevel, int whiteLevel);

// The whole planes are present for the image size (three in colour mode).
bool exportableImage(const imagefiles::WorkingImage& image);

// Writes the image as an 8-bit grey (monochrome) or 24-bit (colour) BMP whose
// width is imageWidth rounded down to a multiple of 4. Resets inverted
// levels. Failures are shown as messages; false then.
bool writeBmp(const imagefiles::WorkingImage& image, const std::string& path, int& blackLevel,
              int& whiteLevel, host::Host& host);

// objectName with every ".fts" and ".fit" replaced by extension (".bmp").
std::string proposedExportName(const std::string& objectName, const std::string& extension);

// "Save as &BMP": the save dialog, writeBmp and the log line "Exported to "
// + path (only when the file was written). True when written.
host::FileDialogRequest saveAsBmpRequest(const std::string& objectName);
bool saveAsBmpCommand(const imagefiles::WorkingImage& image, int& blackLevel, int& whiteLevel,
                      host::Host& host);

}  // namespace nj::imagefiles
