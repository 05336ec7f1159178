// The INDI camera in the program as it is run: the server kept in the
// settings file (no device named, no environment variables), the program's
// own camera library found beside it, a script that connects the camera and
// captures, and the file read back by astropy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/settings/settingsfile.h"
#include "tests/program/programrun.h"
#include "tests/support/indiserver.h"
#include "tests/support/tempdir.h"

namespace nj::test {
namespace {

namespace fs = std::filesystem;

// Waits for a value the server reports, up to a few seconds.
bool reports(const IndiServer& server, const std::string& name, const std::string& value) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.property(name) != value) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

TEST(IndiCameraProgram, AScriptCapturesABinnedFrameFromTheCameraOfTheSettings) {
    ASSERT_EQ(std::getenv("NIGHTJAR_INDI_SERVER"), nullptr);
    ASSERT_EQ(std::getenv("NIGHTJAR_INDI_DEVICE"), nullptr);
    IndiServer server;
    ASSERT_TRUE(server.running()) << "indiserver with indi_simulator_ccd did not start";
    // Binned 2 in the camera's own tool before Nightjar connects.
    ASSERT_TRUE(server.setProperty("CCD Simulator.CONNECTION.CONNECT=On"));
    ASSERT_TRUE(reports(server, "CCD Simulator.CONNECTION.CONNECT", "On"));
    ASSERT_TRUE(reports(server, "CCD Simulator.CCD_BINNING.HOR_BIN", "1"));
    ASSERT_TRUE(server.setProperty("CCD Simulator.CCD_BINNING.HOR_BIN;VER_BIN=2;2"));
    ASSERT_TRUE(reports(server, "CCD Simulator.CCD_BINNING.VER_BIN", "2"));

    const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
    fs::create_directories(settings);
    std::ofstream(settings / "settings.conf")
        << "[" << app::settings::settingsKeyPath << "]\nINDS text \"" << server.address()
        << "\"\nINDD text \"\"\n";
    TempDir dir;
    std::ofstream(dir.file("run.txt")) << "connectcamera:\nsetdirectory:" << dir.dir()
                                       << "\nsetfilename:binned-\nsetexposuretime:200\n"
                                          "settotalimages:1\nstartcapture:\n";
    const ProgramRun run =
        runProgram(NJ_WINDOW_PROGRAM, {"--no-splash", "/s", dir.file("run.txt")}, 60000);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("nightjar: "), std::string::npos) << run.err;
    ASSERT_TRUE(fs::exists(dir.file("binned-000.fit"))) << run.err;

    // Half the simulator's 1280 x 1024 sensor, the simulator's values (its
    // noise over a sky background far below saturation), and the camera's cards.
    const std::string check = dir.file("check.py");
    std::ofstream(check)
        << "import sys\n"
           "from astropy.io import fits\n"
           "with fits.open(sys.argv[1]) as f:\n"
           "    h, d = f[0].header, f[0].data\n"
           "    print(d.shape, int(d.min()) >= 0, int(d.max()) < 1000, int(d.max()) > "
           "int(d.min()))\n"
           "    print(h['EXPTIME'], h['XBINNING'], h['YBINNING'], h['XPIXSZ'], h['INSTRUME'])\n";
    const ProgramRun python = runProgram("/usr/bin/python3", {check, dir.file("binned-000.fit")});
    EXPECT_EQ(python.exitCode, 0) << python.err;
    EXPECT_EQ(python.out, "(512, 640) True True True\n0.2 2 2 10.4 CCD Simulator\n") << python.err;
}

}  // namespace
}  // namespace nj::test
