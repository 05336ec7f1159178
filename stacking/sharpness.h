#pragma once
// Sharpness selection: the sum of squared neighbour differences of an image
// or video frame, the list of the n sharpest (or least sharp) met so far,
// and the "Find sharpest" commands over a FITS series and a video file.
#include <vector>

#include "sources/avifile.h"
#include "stacking/aviprocessing.h"
#include "stacking/combine.h"

namespace nj::stacking {

inline constexpr const char* fitsScannedLine = "Fits files scanned for sharpest:";
inline constexpr const char* scannedPrefix = "Scanned ";
inline constexpr const char* aviSharpestPrefix = "Process AVI for sharpest: ";
inline constexpr const char* measuringImageTitle = "Nightjar - measuring image %d of %d";
inline constexpr const char* selectSharpestTitle = "Select images to process";
inline constexpr const char* selectColourSharpestTitle = "Select colour images to process";
// "%d" is the number of frames kept.
inline constexpr const char* saveSharpestAviTitle = "Save sharpest %d frames to an AVI file";
inline constexpr const char* saveSharpestSerTitle = "Save sharpest %d frames to a SER file";
inline constexpr const char* serFilter = "SER Files (*.ser)|*.ser||";
inline constexpr const char* saveSharpestFitsTitle = "Save sharpest %d frames to FITS";
inline constexpr const char* sharpestWrittenPrefix = "Sharpest frames written to ";
inline constexpr const char* sharpestNotWrittenPrefix = "Sharpest frames not written: ";
inline constexpr double leastSharpStart = 1e22;

// The kept entries, best first; index -1 marks an entry not filled.
class SharpnessList {
  public:
    struct Entry {
        double value = 0;
        int index = -1;
    };
    SharpnessList(int count, bool leastSharp);
    // Image k of sharpness s takes the last place when it beats it, then
    // moves up past every entry it beats (equal values keep their order).
    void keepBest(double s, int k);
    const std::vector<Entry>& entries() const { return entries_; }

  private:
    bool better(double a, double b) const { return leastSharp_ ? a < b : a > b; }
    std::vector<Entry> entries_;
    bool leastSharp_;
};

// The sharpness of a frame decoded as monochrome (24-bit: the sum of the
// three bytes; full-depth frames with their whole values), rows top row
// first: the sum over x, y >= 1 of the squared
// differences to the left and upper neighbours. 0 for other bit counts.
double frameSharpness(const sources::PackedBitmap& frame);

// m42.fit, "(%02d)." with 0 -> m42(00).fit: every dot of the file name
// gets the text before it.
std::string numberedName(const std::string& path, const std::string& insert);

struct SharpestOutcome {
    bool imageChanged = false;
    int measured = 0;
    int written = 0;
    bool stopped = false;
    bool autoContrastRequest = false;
};

SharpestOutcome FindSharpestFits(CombineContext& context);
SharpestOutcome FindSharpestAvi(CombineContext& context);

}  // namespace nj::stacking
