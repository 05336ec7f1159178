// Video files opened as a frame source: the stream, its header and the
// first frames, then one frame out of order so the seek path runs too.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzinputfile.h"
#include "sources/avifilereader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nj::sources;
    static nj::fuzz::FuzzInputFile file(".avi");
    VideoStreamPtr stream = OpenVideoStream(file.write(data, size));
    if (!stream) return 0;
    StreamInfo(*stream);
    const std::int64_t length = StreamLength(*stream);
    FrameReaderPtr reader = OpenFrameReader(*stream);
    if (!reader) return 0;
    const std::int64_t frames = std::min<std::int64_t>(length, 4);
    for (std::int64_t n = 0; n < frames; ++n) ReadFrame(*reader, n);
    if (length > 1) ReadFrame(*reader, 0);
    ReadFrame(*reader, length);  // one past the end
    CloseFrameReader(reader);
    ReleaseStream(stream);
    return 0;
}
