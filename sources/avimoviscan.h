#pragma once
// Counts the frames an AVI file really holds by walking the chunk headers of
// its movie lists, for files whose index is missing, short or lying.
#include <cstdint>
#include <optional>
#include <string>

namespace nj::sources {

// Chunks of stream `streamNumber` ("00db", "00dc" for stream 0), empty ones
// for dropped frames included, in the "movi" lists of every RIFF part. A
// chunk cut off by the end of the file does not count. Nullopt when the file
// is not a RIFF AVI file.
std::optional<std::int64_t> countMoviChunks(const std::string& path, int streamNumber);

}  // namespace nj::sources
