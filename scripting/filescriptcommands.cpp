// Script commands that save, load and scale images and configuration files.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "imagefiles/fits16.h"
#include "scripting/scriptarguments.h"
#include "scripting/scripthandlers.h"

namespace nj::scripting::handlers {

namespace {

// An empty or given argument is passed on as it is; prefix and file number go along so that
// scriptSaveName can build the name.
std::string saveName(ScriptRun& run, const char* extension) {
    return scriptSaveName(run.argument, run.c.capture.fileNamePrefix, run.c.capture.fileNumber,
                          extension);
}

// Products beyond the 32-bit range hold at its ends instead of wrapping.
std::int32_t scaledPixel(std::int32_t value, double factor) {
    // Truncation is toward zero: 7 * 0.5 gives 3 and -7 * 0.5 gives -3. The clamp works on the
    // double because converting an out-of-range double to an integer is undefined.
    const double product = std::trunc(value * factor);
    return static_cast<std::int32_t>(std::clamp(product, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

void saveBmp(ScriptRun& run) {
    run.c.ops.exportImage(saveName(run, "bmp"), false);
}

void saveJpg(ScriptRun& run) {
    run.c.ops.exportImage(saveName(run, "jpg"), true);
}

void saveFit(ScriptRun& run) {
    const std::string path = saveName(run, "fit");
    if (run.c.ops.saveFitsImage(path)) run.c.host.statusLog("Image saved to " + path);
}

void save16Fit(ScriptRun& run) {
    const std::string path = saveName(run, "fit");
    if (imagefiles::saveFits16Script(run.c.image, path, run.c.host).saved)
        run.c.host.statusLog(path + " saved as 16-bit Fits");
}

void loadFit(ScriptRun& run) {
    // A name under five characters is ignored without a message; "a.fit" is just long enough.
    if (run.argument.size() < 5) return;
    if (!run.c.ops.loadFitsImage(run.argument)) return;
    // Set only after a successful load, so a failed one keeps the previous name.
    run.c.lastFileText = run.argument;
    run.c.ops.showChangedImage(true);
}

void scaleCurrent(ScriptRun& run) {
    const std::optional<double> factor = run.real();
    if (!factor) return;
    // An infinite factor times a zero pixel is NaN, which the clamp in scaledPixel would let
    // through to the cast.
    if (!std::isfinite(*factor)) {
        run.message(common::format(numberNotReadText, run.line.c_str()));
        return;
    }
    imagefiles::WorkingImage& image = run.c.image;
    // A monochrome image scales plane 0 alone and leaves the other planes as they are.
    const int planes = image.colourImages ? 3 : 1;
    for (int channel = 0; channel < planes; ++channel)
        for (std::int32_t& value : image.plane(channel)) value = scaledPixel(value, *factor);
}

void loadConfigFile(ScriptRun& run) {
    if (run.c.ops.loadConfigFile(run.argument)) return;
    run.message("load config failed!");
    run.message(run.argument);
}

// A failure is reported as the menu command reports it (by the view).
void saveConfigFile(ScriptRun& run) {
    run.c.ops.saveConfigFile(run.argument);
}

}  // namespace nj::scripting::handlers
