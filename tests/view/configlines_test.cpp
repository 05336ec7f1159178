// Every line of a configuration file reaches the field the program works
// with: a file that changes one line, loaded through "Load configuration",
// changes what the code reading that field sees, and saving writes it back.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/configfile.h"
#include "app/view/commands.h"
#include "app/view/nightjarview.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

// Checks configuration loading and saving one line at a time. The table from lineCases() names,
// for each line it covers, a new value and a function that reads the field it must land in. The
// test saves a new view's settings once as the defaults, then for each entry writes those defaults
// with that single line replaced, loads the file into another new view, reads the field and saves
// again. The views share one host, which has to be given its file dialog answer before the command
// that asks for it runs.
struct LineCase {
    int line;              // 1-based
    std::string text;      // a value other than the default
    std::string expected;  // what the program's own field then holds, as text
    std::function<std::string(CNightjarView&)> field;  // read as the program reads it
};

// Flags convert to int on the way in, so true becomes "1" and can be compared with the text of the
// file like a number.
std::string n(int value) {
    return std::to_string(value);
}

// The fields are the ones the program's code works with, named here on
// their own, so a line bound to a field nobody reads fails.
std::vector<LineCase> lineCases() {
    using V = CNightjarView;
    // The number of an entry is its line in the file, not its position here: 17 is followed by 19.
    // The text must also have the form in which the program saves the value, because the saved
    // line is compared as text; hence 0.250000 with its six decimals.
    return {
        {1, "7", "7", [](V& v) { return n(v.captureSettings.framesPerImage); }},
        {2, "9", "9", [](V& v) { return n(v.captureSettings.totalImages); }},
        {3, "2", "2", [](V& v) { return n(static_cast<int>(v.captureSettings.captureMethod)); }},
        {4, "3", "3", [](V& v) { return n(v.guideSettings.guideComPort); }},
        {5, "2", "2", [](V& v) { return n(v.guideSettings.guideRotation); }},
        {6, "2", "2", [](V& v) { return n(v.alignment.cursorType); }},
        {7, "40", "40", [](V& v) { return n(v.guideSettings.minImpulse); }},
        {8, "120", "120", [](V& v) { return n(v.guideSettings.defaultImpulse); }},
        {9, "300", "300", [](V& v) { return n(v.guideSettings.maxImpulse); }},
        {10, "5000", "5000", [](V& v) { return n(v.captureSettings.timeLapseMs); }},
        {11, "2", "2",
         [](V& v) { return n(static_cast<int>(v.captureSettings.autoContrastMode)); }},
        {12, "888", "888", [](V& v) { return n(v.longExposure.cameraPort); }},
        {13, "3", "3", [](V& v) { return n(v.longExposure.quiescentState); }},
        {14, "1", "1", [](V& v) { return n(v.longExposure.integrationState); }},
        {15, "5", "5", [](V& v) { return n(v.longExposure.postState); }},
        {16, "14", "14", [](V& v) { return n(v.longExposure.disabledState); }},
        {17, "6", "6", [](V& v) { return n(v.longExposure.finaleState); }},
        {19, "2500", "2500", [](V& v) { return n(v.longExposure.exposureMs); }},
        {20, "30", "30", [](V& v) { return n(v.longExposure.postMs); }},
        {21, "0", "0", [](V& v) { return n(v.remote.settings.ftp.ftpFormat); }},
        {22, "1", "1", [](V& v) { return n(v.guideSettings.impulsesInFrames); }},
        {23, "1", "1", [](V& v) { return n(v.remote.settings.ftp.ftpEnabled); }},
        {24, "1", "1", [](V& v) { return n(v.remote.settings.ftp.ftpTimeTag); }},
        {25, "0", "0", [](V& v) { return n(v.captureSettings.saveFits); }},
        {26, "1", "1", [](V& v) { return n(v.alignment.refineManual); }},
        {27, "1", "1", [](V& v) { return n(v.guideSettings.guideMirror); }},
        {28, "1", "1", [](V& v) { return n(v.image.colourImages); }},
        {29, "0", "0", [](V& v) { return n(v.captureSettings.displayDuringCapture); }},
        {30, "1", "1", [](V& v) { return n(v.captureSettings.autoAddAligned); }},
        {31, "1", "1", [](V& v) { return n(v.longExposure.parallelControl); }},
        {32, "0.250000", "0.250000",
         [](V& v) { return std::to_string(v.captureSettings.blackFraction); }},
        {33, "0.750000", "0.750000",
         [](V& v) { return std::to_string(v.captureSettings.whiteFraction); }},
        {34, "/tmp/night/", "/tmp/night/", [](V& v) { return v.captureSettings.imageDirectory; }},
        {35, "m42_", "m42_", [](V& v) { return v.captureSettings.fileNamePrefix; }},
        {36, "ftp.example.org", "ftp.example.org",
         [](V& v) { return v.remote.settings.ftp.ftpServer; }},
        {37, "observer", "observer", [](V& v) { return v.remote.settings.ftp.ftpUser; }},
        {38, "s3cret", "s3cret", [](V& v) { return v.remote.settings.ftp.ftpPassword; }},
        {39, "latest.jpg", "latest.jpg", [](V& v) { return v.remote.settings.ftp.ftpFileName; }},
        {40, "/www/sky", "/www/sky", [](V& v) { return v.remote.settings.ftp.ftpDirectory; }},
        {41, "Orion tonight", "Orion tonight", [](V& v) { return v.remote.settings.ftp.ftpTitle; }},
    };
}

// The view is not a member: the test makes a new one for each entry, so a value loaded for one
// line cannot linger and hide a failure in the next.
class ConfigLines : public ::testing::Test {
  protected:
    // The lines a fresh program saves.
    std::vector<std::string> savedLines(CNightjarView& view) {
        // Every call uses the same file, so the lines are read into memory before a later save
        // replaces them.
        const std::string path = dir.file("saved.cfg");
        host.answerSaveFile(path);
        view.runCommand(configSaveKey);
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    test::TempDir dir;
    test::TestHost host;
};

TEST_F(ConfigLines, EveryLineReachesTheFieldTheProgramUsesAndIsSavedBack) {
    std::vector<std::string> defaults;
    {
        CNightjarView fresh(host);
        // Settings are otherwise saved when a view ends, and the next view would start from them
        // instead of from the defaults.
        fresh.saveSettingsAtExit = false;
        defaults = savedLines(fresh);
    }
    // The entries index this list by line number below, so a wrong count has to end the test here.
    ASSERT_EQ(static_cast<int>(defaults.size()), settings::configLineCount);
    for (const LineCase& c : lineCases()) {
        std::vector<std::string> lines = defaults;
        // A value equal to the default would pass even if loading ignored the line.
        ASSERT_NE(lines[c.line - 1], c.text) << "line " << c.line << " keeps its default";
        lines[c.line - 1] = c.text;
        const std::string path = dir.file("line" + std::to_string(c.line) + ".cfg");
        {
            // The inner block closes the stream, so the whole file is on disk before the load
            // opens it.
            std::ofstream out(path);
            for (const std::string& line : lines) out << line << '\n';
        }
        CNightjarView view(host);
        view.saveSettingsAtExit = false;
        host.answerOpenFile(std::vector<std::string>{path});
        view.runCommand(configLoadKey);
        // This goes on after a failure, so one run shows every line that misses its field.
        EXPECT_EQ(c.field(view), c.expected) << "line " << c.line;
        const std::vector<std::string> again = savedLines(view);
        ASSERT_EQ(again.size(), lines.size());
        // Loading accepts the plain password, as the field check above shows, but the saved line
        // differs from it, so a text comparison would fail.
        if (c.line != 38) {  // the password goes out sealed
            EXPECT_EQ(again[c.line - 1], lines[c.line - 1]) << "line " << c.line;
        }
    }
}

}  // namespace
}  // namespace nj::app
