// The Tools menu's analysis commands: where the reports go, what opens them,
// what the user is told when nothing can, and the star count dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "calibration/analysiscommands.h"
#include "calibration/analysisdialogs.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"
#include "tests/support/testimages.h"

namespace nj::calibration {
namespace {

// Everything a command needs, on a small image with one star. The context refers to the members
// declared above it, so a test can change image, directory or halfWidth after construction and the
// command sees the change. It therefore has to stay the last member, and a Fixture must not be
// copied, since showImage captures this.
struct Fixture {
    test::TempDir dir;
    test::TestHost host;
    imagefiles::WorkingImage image;
    std::string directory = dir.dir();
    std::string lastFileText;
    StarMarkers markers;
    CalibrationState calibration;
    int interactionMode = 0;
    int halfWidth = 10;
    int halfHeight = 10;
    int imageShows = 0;
    AnalysisCommandContext context{.image = image,
                                   .host = host,
                                   .imageDirectory = directory,
                                   .lastFileText = lastFileText,
                                   .markers = markers,
                                   .window = {.calibration = calibration,
                                              .interactionMode = interactionMode,
                                              .halfWidth = halfWidth,
                                              .halfHeight = halfHeight,
                                              .showImage = [this] {
                                                  // Runs inside the command, at the moment it shows
                                                  // the image. The mode must still be idle there; the
                                                  // wait for a click comes afterwards.
                                                  EXPECT_EQ(interactionMode, 0)
                                                      << "the image is shown before the wait";
                                                  ++imageShows;
                                              }}};

    // Draws a cross in a 20 x 20 image: 2000 at (10, 10), index 10 * 20 + 10 = 210, and 1000 at
    // the four neighbours 209, 211, 190 and 230.
    Fixture() {
        imagefiles::Plane plane(20 * 20, 0);
        plane[10 * 20 + 10] = 2000;
        for (int d : {-1, 1}) {
            plane[10 * 20 + 10 + d] = 1000;
            plane[(10 + d) * 20 + 10] = 1000;
        }
        image = test::makeImage(20, 20, std::move(plane));
    }
    // Gives an empty string when the file does not exist, so tests for a missing report ask the
    // file system instead.
    std::string read(const char* name) const {
        std::ifstream in(dir.file(name));
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST(AnalysisCommands, ReportsGoToTheImageFolderAndOpenInTheViewer) {
    struct Case {
        std::function<void(const AnalysisCommandContext&)> run;
        const char* file;
        const char* logLine;
    };
    // Both commands must meet the same expectations; only the report's name and the log line
    // differ.
    const std::vector<Case> cases{
        {[](const AnalysisCommandContext& c) { analyseImageCommand(c); }, "histogram.txt",
         "Image histrogram analysed"},
        {[](const AnalysisCommandContext& c) { findStarsCommand(c, false); }, "starfile.txt",
         "Image scanned for stars"},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so the recorded documents and log lines belong to one
        // command.
        Fixture f;
        c.run(f.context);
        EXPECT_EQ(f.host.openedDocuments, std::vector<std::string>{f.dir.file(c.file)});
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_EQ(f.host.logLines, std::vector<std::string>{c.logLine});
        // Back at zero means that each wait cursor set was also taken away.
        EXPECT_EQ(f.host.waitCursorDepth, 0);
        EXPECT_FALSE(f.read(c.file).empty());
    }
}

TEST(AnalysisCommands, WithoutAViewerTheUserIsToldWhereTheReportWent) {
    Fixture f;
    f.host.viewerStarts = false;
    analyseImageCommand(f.context);
    findStarsCommand(f.context, false);
    // The two commands share one sentence and differ in the file name; the list also fixes one
    // message per command, in call order.
    EXPECT_EQ(f.host.messages,
              (std::vector<std::string>{"Histogram data sent to file : histogram.txt",
                                        "Histogram data sent to file : starfile.txt"}));
}

TEST(AnalysisCommands, UnwritableFolderIsReportedAndNothingOpens) {
    Fixture f;
    // A folder that was not created, so the report cannot be opened for writing.
    f.directory = f.dir.file("missing");
    findStarsCommand(f.context, false);
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"There was an error writing the file"});
    EXPECT_TRUE(f.host.openedDocuments.empty());
}

TEST(AnalysisCommands, StarCountComesFromTheDialogAndCancelDoesNothing) {
    Fixture f;
    int preset = 0;
    // Stands in for the user: it notes the count the dialog offers, changes it to 1 and accepts by
    // returning true.
    f.host.answerDialog<StarCountDialog>([&](StarCountDialog& d) {
        preset = d.count;
        d.count = 1;
        return true;
    });
    f.lastFileText = "cross.fit";
    findStarsCommand(f.context, true);
    EXPECT_EQ(preset, 5);
    // The name of the last file heads the report. With lastFileText empty that line is left out,
    // as the windowed searches below show.
    EXPECT_EQ(f.read("starfile.txt"), "cross.fit\n50 percentile      1 \nx 10; y 10; z 405\n");

    // A second fixture with its own folder, because the first one already holds a starfile.txt.
    Fixture cancelled;
    cancelled.host.answerDialog<StarCountDialog>([](StarCountDialog&) { return false; });
    findStarsCommand(cancelled.context, true);
    EXPECT_FALSE(std::filesystem::exists(cancelled.dir.file("starfile.txt")));
    EXPECT_TRUE(cancelled.host.logLines.empty());
}

// Two stars, at (12, 12) and (45, 25), in a 60 x 40 image.
imagefiles::WorkingImage twoStars() {
    // Same cross shape as in Fixture, at index y * 60 + x: the star at (45, 25) has its centre at
    // 25 * 60 + 45 = 1545.
    imagefiles::Plane plane(60 * 40, 0);
    for (const auto& [x, y] : {std::pair{12, 12}, std::pair{45, 25}}) {
        plane[y * 60 + x] = 2000;
        for (int d : {-1, 1}) {
            plane[y * 60 + x + d] = 1000;
            plane[(y + d) * 60 + x] = 1000;
        }
    }
    return test::makeImage(60, 40, std::move(plane));
}

TEST(AnalysisCommands, StarsFoundAreMarkedUntilCleared) {
    Fixture f;
    f.image = twoStars();
    // With the window argument left at its default the whole image is searched, so no click is
    // waited for.
    findStarsCommand(f.context, false);
    EXPECT_TRUE(f.markers.shown);
    ASSERT_EQ(f.markers.stars.size(), 2u);
    EXPECT_EQ(std::pair(f.markers.stars[0].x, f.markers.stars[0].y), std::pair(12, 12));
    EXPECT_EQ(std::pair(f.markers.stars[1].x, f.markers.stars[1].y), std::pair(45, 25));
    EXPECT_EQ(f.host.redraws, std::vector<int>{host::redrawFull});
    EXPECT_TRUE(f.host.clickWaits.empty()) << "the whole image needs no window";

    // The result tells whether there was anything to clear, which is why the same call gives false
    // the second time.
    EXPECT_TRUE(clearStarMarkers(f.markers));
    EXPECT_FALSE(f.markers.shown);
    EXPECT_TRUE(f.markers.stars.empty());
    EXPECT_FALSE(clearStarMarkers(f.markers)) << "a second click has nothing to clear";
}

// The user clicks the centre of the window on the image shown without its
// dark; only the star inside the window is listed and marked.
TEST(AnalysisCommands, WindowedSearchLooksOnlyAroundTheClickedCentre) {
    Fixture f;
    f.image = twoStars();
    // Both flags start set so that the checks below can show the command drops them.
    f.calibration.darkPresent = f.calibration.darkForDisplay = true;
    // Queued beforehand because the command waits for the click inside the call. With the half
    // sizes of 10 the window spans about x 35 to 55 and y 15 to 35, which leaves out the star at
    // (12, 12).
    f.host.queueClick(45, 25);
    findStarsCommand(f.context, false, true);

    ASSERT_EQ(f.host.clickWaits.size(), 1u);
    EXPECT_EQ(f.host.clickWaits[0].mode, host::modeAlignmentRegion);
    EXPECT_EQ(f.interactionMode, host::modeIdle);
    EXPECT_EQ(f.imageShows, 1);
    EXPECT_FALSE(f.calibration.darkPresent);
    EXPECT_FALSE(f.calibration.darkForDisplay);
    // Positions count from the corner of the whole image, not of the window.
    EXPECT_EQ(f.read("starfile.txt"), "50 percentile      1 \nx 45; y 25; z 405\n");
    ASSERT_EQ(f.markers.stars.size(), 1u);
    EXPECT_EQ(f.markers.stars[0].x, 45);
    // The window's centre is kept with the markers, besides the stars themselves.
    EXPECT_EQ(std::pair(f.markers.windowX, f.markers.windowY), std::pair(45, 25));
    EXPECT_EQ(f.host.logLines, std::vector<std::string>{"Image window scanned for stars"});
}

struct WindowCase {
    const char* name;
    int clickX, clickY;
    int half;           // half width and half height of the window
    const char* stars;  // the star lines of the report
};

TEST(AnalysisCommands, WindowsThatReachOrMissTheImage) {
    const char* first = "x 12; y 12; z 405\n";
    const char* second = "x 45; y 25; z 405\n";
    // Needs a name of its own: the table keeps a pointer into it, which must stay valid through
    // the loop.
    const std::string both = std::string(first) + second;
    // Centre plus and minus half gives each window. The first spans 0 to 20 and holds (12, 12).
    // The second, -10 to 70 across, is larger than the image. The third starts at x 39, y 19 and
    // so holds (45, 25). The last lies at y 180 to 220, below all 40 rows.
    const WindowCase cases[] = {
        {"around the first star", 10, 10, 10, first},
        {"wide enough for both", 30, 20, 40, both.c_str()},
        {"over the corner, cut to the image", 59, 39, 20, second},
        {"under the image: an empty region", 30, 200, 20, ""},
    };
    for (const WindowCase& c : cases) {
        Fixture f;
        f.image = twoStars();
        f.halfWidth = f.halfHeight = c.half;
        f.host.queueClick(c.clickX, c.clickY);
        findStarsCommand(f.context, false, true);
        EXPECT_EQ(f.read("starfile.txt"), std::string("50 percentile      1 \n") + c.stars)
            << c.name;
        // Holds for the empty region too: a search that finds no star still completes, writes its
        // heading and turns the markers on.
        EXPECT_TRUE(f.markers.shown) << c.name;
    }
}

TEST(AnalysisCommands, EscapeDuringTheWindowChoiceEndsTheCommand) {
    Fixture f;
    f.image = twoStars();
    // The count dialog is accepted unchanged, so the cancel can come only from the window choice.
    f.host.answerDialog<StarCountDialog>([](StarCountDialog&) { return true; });
    f.host.queueKey(host::PointerAnswer::cancelled);
    findStarsCommand(f.context, true, true);
    // The cancelled wait must also put the mode back to idle, and leave no report, log line,
    // marker or open document behind.
    EXPECT_EQ(f.interactionMode, host::modeIdle);
    EXPECT_FALSE(std::filesystem::exists(f.dir.file("starfile.txt")));
    EXPECT_TRUE(f.host.logLines.empty());
    EXPECT_FALSE(f.markers.shown);
    EXPECT_TRUE(f.host.openedDocuments.empty());
}

TEST(AnalysisCommands, EnabledOnlyWithAnImage) {
    Fixture f;
    EXPECT_TRUE(analysisRule(f.image).enabled);
    // Clearing this flag alone disables the commands, although the pixels are still there.
    f.image.meta.imageValid = false;
    EXPECT_FALSE(analysisRule(f.image).enabled);
}

}  // namespace
}  // namespace nj::calibration
