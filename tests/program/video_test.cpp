// nightjar /s with recordvideo: records the sky simulator's planet at its own
// rate into a SER file that an independent reader and the program's own
// "Find sharpest" both read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings/settingsfile.h"
#include "stacking/sharpness.h"
#include "stacking/stackingdialogs.h"
#include "tests/program/programrun.h"
#include "tests/sources/serreference.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::test {
namespace {

namespace fs = std::filesystem;

TEST(VideoProgram, RecordVideoWritesASerThatFindSharpestAndAnIndependentReaderRead) {
    TempDir dir;
    const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
    fs::create_directories(settings);
    std::ofstream(settings / "settings.conf")
        << "[" << app::settings::settingsKeyPath
        << "]\nCAMTYPE int 2\nSIMPLANET int 1\nSIMPW int 160\nSIMPH int 120\nSIMPBITS int "
           "12\nSIMPFPS double 200\n";
    const std::string video = dir.file("jupiter.ser");
    const std::string script = dir.file("video.txt");
    std::ofstream(script) << "connectdriver:1\nrecordvideo:120,0," << video << "\n";
    const ProgramRun run = runProgram(NJ_WINDOW_PROGRAM, {"--no-splash", "/s", script}, 60000);
    fs::remove(settings / "settings.conf");
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("nightjar: "), std::string::npos) << run.err;

    const SerReference r = readSerReference(video);
    ASSERT_TRUE(r.valid);
    EXPECT_EQ(r.width, 160);
    EXPECT_EQ(r.height, 120);
    EXPECT_EQ(r.depth, 12);
    EXPECT_EQ(r.littleEndian, 1);
    ASSERT_EQ(r.frameCount, 120);  // no frame dropped at 200 fps
    ASSERT_EQ(r.times.size(), 120u);
    for (std::size_t k = 1; k < r.times.size(); ++k) EXPECT_GT(r.times[k], r.times[k - 1]) << k;
    // The frames are 5 ms apart, on a loaded machine give or take.
    const double seconds = static_cast<double>(r.times.back() - r.times.front()) / 1e7;
    EXPECT_GT(seconds, 119 * 0.005 * 0.8);
    unsigned top = 0;
    for (std::uint16_t v : r.frames[0]) top = std::max<unsigned>(top, v);
    EXPECT_GT(top, 255u);  // 12-bit values, not cut to 8
    EXPECT_LT(top, 4096u);

    // The program's own "Find sharpest" takes the file and keeps 5 frames.
    TestHost host;
    imagefiles::WorkingImage image;
    stacking::AlignmentSettings alignment;
    stacking::PointerState pointer;
    stacking::CombineContext c{host, image, alignment, pointer};
    c.imageDirectory = dir.dir();
    host.answerOpenFile(std::vector<std::string>{video});
    host.answerDialog<stacking::AviFramesDialog>([](stacking::AviFramesDialog&) { return false; });
    host.answerDialog<stacking::SharpestFramesDialog>([](stacking::SharpestFramesDialog& d) {
        d.count = 5;
        d.toAvi = true;
        return true;
    });
    host.answerSaveFile(dir.file("best.ser"));
    const stacking::SharpestOutcome outcome = stacking::FindSharpestAvi(c);
    EXPECT_EQ(outcome.measured, 120);
    const SerReference best = readSerReference(dir.file("best.ser"));
    ASSERT_TRUE(best.valid);
    EXPECT_EQ(best.frameCount, 5);
    EXPECT_EQ(best.depth, 12);
}

}  // namespace
}  // namespace nj::test
