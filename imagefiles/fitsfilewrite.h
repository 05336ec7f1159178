#pragma once
// Writes a complete FITS file (header, pixel data, padding) through a
// temporary file that replaces the target only once everything is on disk,
// so a failed write never leaves a cut-off file in place of a good one.
#include <cstdint>
#include <string>
#include <string_view>

#include "host/prompts.h"

namespace nj::imagefiles {

enum class FitsWriteResult {
    Written,
    NotCreated,  // the file could not be created; skipped without a message
    DiskFull,    // reported as "The disk is full"
    WriteError,  // reported as "There was an error writing the file"
};

inline constexpr const char* diskFullText = "The disk is full";
inline constexpr const char* writeErrorText = "There was an error writing the file";

// The header must already fill whole records. The plane holds width x height
// values, top row first; they are written bottom row first, big-endian, as
// 4-byte values (bytesPerPixel 4) or as their low 16 bits (bytesPerPixel 2).
// errorNumber, when given, receives the errno of a failure.
FitsWriteResult writeFitsFile(const std::string& path, std::string_view header,
                              const std::int32_t* plane, int width, int height, int bytesPerPixel,
                              host::Prompts& prompts, int* errorNumber = nullptr);

}  // namespace nj::imagefiles
