/*
 * Measures a star's drift by writing a Python script into the scratch directory, running it on
 * both images and parsing the two numbers it prints. A missing interpreter or a nonzero exit
 * returns early with measured still false and the reason in error.
 */
#include "tests/program/starshift.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/program/programrun.h"

namespace nj::test {

namespace {

// Debian's astropy loads only under the system interpreter.
const char* const systemPython = "/usr/bin/python3";

// The brightest inner pixel, shifted back by the 80 pixel margin (inner 20 is image 100), seeds a
// centroid over 15 by 15 pixels above the median. The last image is searched around that first
// centroid, so only a star still within about 7 pixels is followed.
const char* const centroidScript =
    "import sys\n"
    "import numpy as np\n"
    "from astropy.io import fits\n"
    "first = fits.getdata(sys.argv[1]).astype('float64')\n"
    "last = fits.getdata(sys.argv[2]).astype('float64')\n"
    "def centroid(image, y, x, r=7):\n"
    "    w = image[y - r:y + r + 1, x - r:x + r + 1] - np.median(image)\n"
    "    w[w < 0] = 0\n"
    "    ys, xs = np.mgrid[y - r:y + r + 1, x - r:x + r + 1]\n"
    "    return (w * ys).sum() / w.sum(), (w * xs).sum() / w.sum()\n"
    "m = 80\n"
    "inner = first[m:-m, m:-m]\n"
    "y, x = np.unravel_index(np.argmax(inner), inner.shape)\n"
    "y0, x0 = centroid(first, int(y) + m, int(x) + m)\n"
    "y1, x1 = centroid(last, int(round(y0)), int(round(x0)))\n"
    "def seconds(path):\n"
    "    h, m, s = fits.getheader(path)['TIME-OBS'].split(':')\n"
    "    return int(h) * 3600 + int(m) * 60 + float(s)\n"
    "print(float(np.hypot(y1 - y0, x1 - x0)), seconds(sys.argv[2]) - seconds(sys.argv[1]))\n";

}  // namespace

StarShift measureStarShift(const std::string& firstFits, const std::string& lastFits,
                           const std::string& scratchDir) {
    StarShift shift;
    if (!std::filesystem::exists(systemPython)) {
        shift.error = "python3-astropy is needed (scripts/install-deps.sh)";
        return shift;
    }
    const std::string script = (std::filesystem::path(scratchDir) / "starshift.py").string();
    // The temporary stream closes at the end of this statement, so the script is complete before
    // Python starts.
    std::ofstream(script) << centroidScript;
    const ProgramRun python = runProgram(systemPython, {script, firstFits, lastFits});
    if (python.exitCode != 0) {
        shift.error = python.err;
        return shift;
    }
    // Same order as the script's print: "0.5 29.0" gives 0.5 pixels and 29 seconds.
    std::istringstream(python.out) >> shift.pixels >> shift.seconds;
    shift.measured = true;
    return shift;
}

}  // namespace nj::test
