#pragma once
// Export of the image as 16-bit FITS files. Works on copies of the planes:
// the WorkingImage is the same afterwards.
#include <string>
#include <string_view>
#include <vector>

#include "host/prompts.h"
#include "imagefiles/workingimage.h"

namespace nj::imagefiles {

// Asked when the brightest pixel does not fit into 16 bits.
struct SaturateOrScaleDialog : host::DialogModel {
    static constexpr std::string_view title = "Saturate or scale the image";
    static constexpr std::string_view saturateLabel = "Saturate the overbright pixels";
    static constexpr std::string_view scaleLabel = "Scale all pixels to fit 16 bits";
    static constexpr std::string_view factorLabel = "Scale factor for pixels";

    std::string text = "Some pixels are too bright to fit into 16 bits";
    bool scaleSelected = false;  // false: saturate
    double scaleFactor = 1;      // preset to 32767 / brightest pixel

    std::string_view caption() const override { return title; }
};

struct Fits16SaveResult {
    bool saved = false;              // false when cancelled or nothing was written
    std::vector<std::string> paths;  // the files written
    std::string fileName;            // the chosen name without directory, for the caption
};

// The menu command: saturate-or-scale dialog while needed, then the save
// file dialog starting in imageDirectory, then one or three files.
Fits16SaveResult saveFits16(const imagefiles::WorkingImage& image,
                            const std::string& imageDirectory, host::Prompts& prompts);

// The script form: no dialogs, overbright pixels are always saturated.
Fits16SaveResult saveFits16Script(const imagefiles::WorkingImage& image, const std::string& path,
                                  host::Prompts& prompts);

}  // namespace nj::imagefiles
