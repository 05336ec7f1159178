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

struct Fixture {
    test::TempDir dir;
    test::TestHost host;
    imagefiles::WorkingImage image;
    std::string directory = dir.dir();
    std::string lastFileText;
    AnalysisCommandContext context{image, host, directory, lastFileText};

    Fixture() {
        imagefiles::Plane plane(20 * 20, 0);
        plane[10 * 20 + 10] = 2000;
        for (int d : {-1, 1}) {
            plane[10 * 20 + 10 + d] = 1000;
            plane[(10 + d) * 20 + 10] = 1000;
        }
        image = test::makeImage(20, 20, std::move(plane));
    }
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
    const std::vector<Case> cases{
        {[](const AnalysisCommandContext& c) { analyseImageCommand(c); }, "histogram.txt",
         "Image histrogram analysed"},
        {[](const AnalysisCommandContext& c) { findStarsCommand(c, false); }, "starfile.txt",
         "Image scanned for stars"},
    };
    for (const Case& c : cases) {
        Fixture f;
        c.run(f.context);
        EXPECT_EQ(f.host.openedDocuments, std::vector<std::string>{f.dir.file(c.file)});
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_EQ(f.host.logLines, std::vector<std::string>{c.logLine});
        EXPECT_EQ(f.host.waitCursorDepth, 0);
        EXPECT_FALSE(f.read(c.file).empty());
    }
}

TEST(AnalysisCommands, WithoutAViewerTheUserIsToldWhereTheReportWent) {
    Fixture f;
    f.host.viewerStarts = false;
    analyseImageCommand(f.context);
    findStarsCommand(f.context, false);
    EXPECT_EQ(f.host.messages,
              (std::vector<std::string>{"Histogram data sent to file : histogram.txt",
                                        "Histogram data sent to file : starfile.txt"}));
}

TEST(AnalysisCommands, UnwritableFolderIsReportedAndNothingOpens) {
    Fixture f;
    f.directory = f.dir.file("missing");
    findStarsCommand(f.context, false);
    EXPECT_EQ(f.host.messages, std::vector<std::string>{"There was an error writing the file"});
    EXPECT_TRUE(f.host.openedDocuments.empty());
}

TEST(AnalysisCommands, StarCountComesFromTheDialogAndCancelDoesNothing) {
    Fixture f;
    int preset = 0;
    f.host.answerDialog<StarCountDialog>([&](StarCountDialog& d) {
        preset = d.count;
        d.count = 1;
        return true;
    });
    f.lastFileText = "cross.fit";
    findStarsCommand(f.context, true);
    EXPECT_EQ(preset, 5);
    EXPECT_EQ(f.read("starfile.txt"), "cross.fit\n50 percentile      1 \nx 10; y 10; z 405\n");

    Fixture cancelled;
    cancelled.host.answerDialog<StarCountDialog>([](StarCountDialog&) { return false; });
    findStarsCommand(cancelled.context, true);
    EXPECT_FALSE(std::filesystem::exists(cancelled.dir.file("starfile.txt")));
    EXPECT_TRUE(cancelled.host.logLines.empty());
}

TEST(AnalysisCommands, EnabledOnlyWithAnImage) {
    Fixture f;
    EXPECT_TRUE(analysisRule(f.image).enabled);
    f.image.meta.imageValid = false;
    EXPECT_FALSE(analysisRule(f.image).enabled);
}

}  // namespace
}  // namespace nj::calibration
