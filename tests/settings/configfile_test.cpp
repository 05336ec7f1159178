#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "app/settings/configcommands.h"
#include "app/settings/configfile.h"
#include "tests/settings/settingstestsupport.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app::settings {
namespace {

using test::readWholeFile;
using test::writeWholeFile;

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

// Every field of the file away from its default.
void changeEverything(test::SettingsRecords& r) {
    r.capture.framesPerImage = 25;
    r.capture.totalImages = 12;
    r.capture.captureMethod = common::CaptureMethod::aviFile;
    r.guide.guideComPort = 956;
    r.guide.guideRotation = 3;
    r.alignment.cursorType = 2;
    r.guide.minImpulse = 40;
    r.guide.defaultImpulse = 120;
    r.guide.maxImpulse = 300;
    r.capture.timeLapseMs = 60000;
    r.capture.autoContrastMode = common::AutoContrastMode::all;
    r.longExposure.cameraPort = 5;
    r.longExposure.quiescentState = 3;
    r.longExposure.integrationState = 1;
    r.longExposure.postState = 2;
    r.longExposure.disabledState = 255;
    r.longExposure.finaleState = 128;
    r.longExposure.exposureMs = 30000;
    r.longExposure.postMs = 25;
    r.remote.ftp.ftpFormat = 1;
    r.guide.impulsesInFrames = true;
    r.remote.ftp.ftpEnabled = true;
    r.remote.ftp.ftpTimeTag = true;
    r.capture.saveFits = false;
    r.alignment.refineManual = true;
    r.guide.guideMirror = true;
    r.image.colourImages = true;
    r.capture.displayDuringCapture = false;
    r.capture.autoAddAligned = true;
    r.longExposure.parallelControl = true;
    r.capture.blackFraction = 0.0125;
    r.capture.whiteFraction = 0.9995;
    r.capture.imageDirectory = "/home/observer/m 42 images/";
    r.capture.fileNamePrefix = "2024-01-02-2130-";
    r.remote.ftp.ftpServer = "ftp.observatory.test";
    r.remote.ftp.ftpUser = "observer";
    r.remote.ftp.ftpPassword = "s3cret-Vega";
    r.remote.ftp.ftpFileName = "latest";
    r.remote.ftp.ftpDirectory = "/pub/live";
    r.remote.ftp.ftpTitle = "Live: M42";
}

void expectSameConfiguration(test::SettingsRecords& a, test::SettingsRecords& b) {
    EXPECT_EQ(a.capture.framesPerImage, b.capture.framesPerImage);
    EXPECT_EQ(a.capture.totalImages, b.capture.totalImages);
    EXPECT_EQ(a.capture.captureMethod, b.capture.captureMethod);
    EXPECT_EQ(a.guide.guideComPort, b.guide.guideComPort);
    EXPECT_EQ(a.guide.guideRotation, b.guide.guideRotation);
    EXPECT_EQ(a.alignment.cursorType, b.alignment.cursorType);
    EXPECT_EQ(a.guide.minImpulse, b.guide.minImpulse);
    EXPECT_EQ(a.guide.defaultImpulse, b.guide.defaultImpulse);
    EXPECT_EQ(a.guide.maxImpulse, b.guide.maxImpulse);
    EXPECT_EQ(a.capture.timeLapseMs, b.capture.timeLapseMs);
    EXPECT_EQ(a.capture.autoContrastMode, b.capture.autoContrastMode);
    EXPECT_EQ(a.longExposure.cameraPort, b.longExposure.cameraPort);
    EXPECT_EQ(a.longExposure.quiescentState, b.longExposure.quiescentState);
    EXPECT_EQ(a.longExposure.integrationState, b.longExposure.integrationState);
    EXPECT_EQ(a.longExposure.postState, b.longExposure.postState);
    EXPECT_EQ(a.longExposure.disabledState, b.longExposure.disabledState);
    EXPECT_EQ(a.longExposure.finaleState, b.longExposure.finaleState);
    EXPECT_EQ(a.longExposure.exposureMs, b.longExposure.exposureMs);
    EXPECT_EQ(a.longExposure.postMs, b.longExposure.postMs);
    EXPECT_EQ(a.remote.ftp.ftpFormat, b.remote.ftp.ftpFormat);
    EXPECT_EQ(a.guide.impulsesInFrames, b.guide.impulsesInFrames);
    EXPECT_EQ(a.remote.ftp.ftpEnabled, b.remote.ftp.ftpEnabled);
    EXPECT_EQ(a.remote.ftp.ftpTimeTag, b.remote.ftp.ftpTimeTag);
    EXPECT_EQ(a.capture.saveFits, b.capture.saveFits);
    EXPECT_EQ(a.alignment.refineManual, b.alignment.refineManual);
    EXPECT_EQ(a.guide.guideMirror, b.guide.guideMirror);
    EXPECT_EQ(a.image.colourImages, b.image.colourImages);
    EXPECT_EQ(a.capture.displayDuringCapture, b.capture.displayDuringCapture);
    EXPECT_EQ(a.capture.autoAddAligned, b.capture.autoAddAligned);
    EXPECT_EQ(a.longExposure.parallelControl, b.longExposure.parallelControl);
    EXPECT_EQ(a.capture.blackFraction, b.capture.blackFraction);
    EXPECT_EQ(a.capture.whiteFraction, b.capture.whiteFraction);
    EXPECT_EQ(a.capture.imageDirectory, b.capture.imageDirectory);
    EXPECT_EQ(a.capture.fileNamePrefix, b.capture.fileNamePrefix);
    EXPECT_EQ(a.remote.ftp.ftpServer, b.remote.ftp.ftpServer);
    EXPECT_EQ(a.remote.ftp.ftpUser, b.remote.ftp.ftpUser);
    EXPECT_EQ(a.remote.ftp.ftpPassword, b.remote.ftp.ftpPassword);
    EXPECT_EQ(a.remote.ftp.ftpFileName, b.remote.ftp.ftpFileName);
    EXPECT_EQ(a.remote.ftp.ftpDirectory, b.remote.ftp.ftpDirectory);
    EXPECT_EQ(a.remote.ftp.ftpTitle, b.remote.ftp.ftpTitle);
}

class ConfigFileTest : public testing::Test {
  protected:
    std::string path() const { return dir.file("setup.cfg"); }
    std::vector<std::string> savedLines() {
        EXPECT_TRUE(saveConfigFile(path(), saved.targets(), protector));
        return splitLines(readWholeFile(path()));
    }
    bool load(std::vector<std::string>* problems = nullptr) {
        return loadConfigFile(path(), loaded.targets(), protector, problems);
    }

    test::TempDir dir;
    test::MemoryVault vault;
    PasswordProtector protector{{&vault}};
    test::SettingsRecords saved;
    test::SettingsRecords loaded;
};

TEST_F(ConfigFileTest, SavedFileReadsBackToTheSameFields) {
    changeEverything(saved);
    const auto lines = savedLines();
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(lines[0], "25");
    EXPECT_EQ(lines[17], "0");  // the reserved line
    EXPECT_EQ(lines[31], "0.012500");
    EXPECT_EQ(lines[32], "0.999500");
    EXPECT_EQ(lines[33], "/home/observer/m 42 images/");
    std::vector<std::string> problems;
    EXPECT_TRUE(load(&problems));
    EXPECT_TRUE(problems.empty());
    expectSameConfiguration(saved, loaded);
}

TEST_F(ConfigFileTest, ImageDirectoryIsReplacedWithoutChangingTheCurrentDirectory) {
    saved.capture.imageDirectory = dir.dir();
    savedLines();
    const auto before = std::filesystem::current_path();
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.capture.imageDirectory, dir.dir());
    EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST_F(ConfigFileTest, DoublesThatSixDecimalsWouldChangeAreWrittenInFull) {
    saved.capture.blackFraction = 0.0000123;
    const auto lines = savedLines();
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.capture.blackFraction, 0.0000123) << lines[31];
}

TEST_F(ConfigFileTest, ReservedLineIsIgnoredWhenRead) {
    auto lines = savedLines();
    lines[17] = "12345";
    writeWholeFile(path(), joinLines(lines));
    std::vector<std::string> problems;
    EXPECT_TRUE(load(&problems));
    EXPECT_TRUE(problems.empty());
    expectSameConfiguration(saved, loaded);
}

TEST_F(ConfigFileTest, CrLfFileFromTheOlderProgramLoads) {
    changeEverything(saved);
    writeWholeFile(path(), joinLines(savedLines(), "\r\n"));
    EXPECT_TRUE(load());
    expectSameConfiguration(saved, loaded);
}

TEST_F(ConfigFileTest, BadLinesLeaveTheirFieldsAsTheyWere) {
    changeEverything(saved);
    auto lines = savedLines();
    const std::pair<int, const char*> damage[] = {
        {1, "0"},              // frames per image below 1
        {2, "lots"},           // not a number
        {3, "7"},              // no such capture method
        {13, "256"},           // not an 8-bit pattern
        {32, "x.5"},           // not a double
        {38, "protected:00"},  // sealed form that opens with no key
    };
    for (const auto& [line, text] : damage) lines[line - 1] = text;
    writeWholeFile(path(), joinLines(lines));
    std::vector<std::string> problems;
    EXPECT_TRUE(load(&problems));
    EXPECT_EQ(problems.size(), std::size(damage));
    const test::SettingsRecords defaults;
    EXPECT_EQ(loaded.capture.framesPerImage, defaults.capture.framesPerImage);
    EXPECT_EQ(loaded.capture.totalImages, defaults.capture.totalImages);
    EXPECT_EQ(loaded.capture.captureMethod, defaults.capture.captureMethod);
    EXPECT_EQ(loaded.longExposure.quiescentState, defaults.longExposure.quiescentState);
    EXPECT_EQ(loaded.capture.blackFraction, defaults.capture.blackFraction);
    EXPECT_EQ(loaded.remote.ftp.ftpPassword, defaults.remote.ftp.ftpPassword);
    // The lines after the damage are still in their places.
    EXPECT_EQ(loaded.longExposure.integrationState, saved.longExposure.integrationState);
    EXPECT_EQ(loaded.remote.ftp.ftpTitle, saved.remote.ftp.ftpTitle);
}

TEST_F(ConfigFileTest, ScanfStyleNumbersAreAccepted) {
    auto lines = savedLines();
    lines[0] = "  12 frames";
    lines[9] = "+500";
    writeWholeFile(path(), joinLines(lines));
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.capture.framesPerImage, 12);
    EXPECT_EQ(loaded.capture.timeLapseMs, 500);
}

TEST_F(ConfigFileTest, ShortFileSetsOnlyTheLinesItHas) {
    changeEverything(saved);
    auto lines = savedLines();
    lines.resize(14);
    writeWholeFile(path(), joinLines(lines));
    std::vector<std::string> problems;
    EXPECT_TRUE(load(&problems));
    EXPECT_EQ(problems, std::vector<std::string>{"the file ends after line 14"});
    EXPECT_EQ(loaded.longExposure.integrationState, 1);
    EXPECT_EQ(loaded.longExposure.postState, 7);
    EXPECT_EQ(loaded.portStateCalls, 1) << "some port states changed";
}

TEST_F(ConfigFileTest, PortMaskIsRecomputedOnceAfterTheStates) {
    savedLines();
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.portStateCalls, 1);
}

TEST_F(ConfigFileTest, MissingFileIsNotLoaded) {
    EXPECT_FALSE(loadConfigFile(dir.file("none.cfg"), loaded.targets(), protector));
    EXPECT_FALSE(saveConfigFile(dir.file("no/such/dir/x.cfg"), saved.targets(), protector));
}

TEST_F(ConfigFileTest, LineBreaksInsideTextsDoNotShiftLaterLines) {
    saved.capture.fileNamePrefix = "two\nlines";
    const auto lines = savedLines();
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.capture.fileNamePrefix, "two lines");
    EXPECT_EQ(loaded.remote.ftp.ftpTitle, saved.remote.ftp.ftpTitle);
}

TEST_F(ConfigFileTest, PasswordIsSealedAndAPlainOneIsStillAccepted) {
    saved.remote.ftp.ftpPassword = "s3cret-Vega";
    const auto lines = savedLines();
    EXPECT_EQ(readWholeFile(path()).find("s3cret-Vega"), std::string::npos);
    EXPECT_EQ(lines[37].rfind(protectedPrefix, 0), 0u);

    auto plain = lines;
    plain[37] = "older-plain";
    writeWholeFile(path(), joinLines(plain));
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.remote.ftp.ftpPassword, "older-plain");
}

TEST_F(ConfigFileTest, WithoutAKeyThePasswordLineHoldsNothing) {
    vault.answers = false;
    saved.remote.ftp.ftpPassword = "s3cret-Vega";
    const auto lines = savedLines();
    EXPECT_EQ(lines[37], protectedPrefix);
    loaded.remote.ftp.ftpPassword = "current";
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.remote.ftp.ftpPassword, "current");
}

// --- the two menu commands ------------------------------------------------

class ConfigCommandTest : public ConfigFileTest {
  protected:
    void SetUp() override { saved.capture.imageDirectory = dir.dir(); }
    test::TestHost host;
};

TEST_F(ConfigCommandTest, SaveAsksForANameAndLogs) {
    host.answerSaveFile(path());
    saveConfigurationCommand(host, saved.targets(), protector);
    ASSERT_EQ(host.fileDialogs.size(), 1u);
    const auto& request = host.fileDialogs[0];
    EXPECT_EQ(request.title, "Specify the configuration file name");
    EXPECT_EQ(request.defaultExtension, "cfg");
    EXPECT_EQ(request.initialName, "*.cfg");
    EXPECT_EQ(request.filter, "Config Files (*.cfg)|*.cfg||");
    EXPECT_EQ(request.startDirectory, dir.dir());
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Configuration saved " + path()});
    EXPECT_EQ(splitLines(readWholeFile(path())).size(), 41u);
}

TEST_F(ConfigCommandTest, LoadAsksForAnExistingFileAndLogs) {
    changeEverything(saved);
    savedLines();
    loaded.capture.imageDirectory = dir.dir();
    host.answerOpenFile(std::vector<std::string>{path()});
    loadConfigurationCommand(host, loaded.targets(), protector);
    ASSERT_EQ(host.fileDialogs.size(), 1u);
    const auto& request = host.fileDialogs[0];
    EXPECT_EQ(request.title, "Select the configuration file to load");
    EXPECT_EQ(request.defaultExtension, "cfg");
    EXPECT_EQ(request.initialName, "*.cfg");
    EXPECT_EQ(request.filter, "Config Files (*.cfg)|*.cfg||");
    EXPECT_EQ(request.startDirectory, dir.dir());
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Configuration loaded " + path()});
    expectSameConfiguration(saved, loaded);
}

TEST_F(ConfigCommandTest, CancelledDialogsDoNothing) {
    host.answerOpenFile(std::nullopt);
    host.answerSaveFile(std::nullopt);
    loadConfigurationCommand(host, loaded.targets(), protector);
    saveConfigurationCommand(host, saved.targets(), protector);
    EXPECT_TRUE(host.logLines.empty());
}

TEST_F(ConfigCommandTest, FailedLoadStillLogs) {
    const std::string missing = dir.file("gone.cfg");
    host.answerOpenFile(std::vector<std::string>{missing});
    loadConfigurationCommand(host, loaded.targets(), protector);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Configuration loaded " + missing});
}

TEST_F(ConfigCommandTest, FailedSaveIsReportedNotLoggedAsSaved) {
    const std::string unwritable = dir.file("no/dir/x.cfg");
    host.answerSaveFile(unwritable);
    saveConfigurationCommand(host, saved.targets(), protector);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"The configuration could not be saved to [" + unwritable +
                                       "].\nThe file there, if any, is unchanged."});
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_EQ(host.logLines[0],
              "Configuration not saved " + unwritable + ": No such file or directory");
}

// A save that fails half-way leaves the old file whole and no temporary
// behind. The full disk is a file size limit of this process.
TEST_F(ConfigCommandTest, SaveFailingHalfWayKeepsTheOldFile) {
    savedLines();
    const std::string before = readWholeFile(path());
    changeEverything(saved);
    host.answerSaveFile(path());
    {
        test::FileSizeLimit full(64);
        ASSERT_TRUE(full.active());
        saveConfigurationCommand(host, saved.targets(), protector);
    }

    EXPECT_EQ(readWholeFile(path()), before);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(host.logged("Configuration saved " + path()));
    namespace fs = std::filesystem;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.dir()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace nj::app::settings

namespace nj::app::settings {
namespace {

TEST(SettingDeclarations, EveryConfigurationLineButTheReservedOneIsDeclaredOnce) {
    for (int line = 1; line <= configLineCount; ++line) {
        int declared = 0;
        for (const SettingDef& def : settingDeclarations()) declared += def.configLine == line;
        EXPECT_EQ(declared, line == reservedConfigLine ? 0 : 1) << "line " << line;
    }
    std::vector<std::string> names;
    for (const SettingDef& def : settingDeclarations()) {
        EXPECT_EQ(def.inRegistry, !def.name.empty()) << def.configLine;
        if (def.inRegistry) names.push_back(def.name);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// The store's built-in default and the field's own initial value are the
// same value, so a first start and a record made in code agree.
TEST(SettingDeclarations, StoreDefaultsAreTheFieldsOwnInitialValues) {
    test::SettingsRecords fresh;
    for (const SettingDef& def : settingsTable()) {
        if (def.defaultKind != DefaultKind::fixed || def.secret) continue;
        EXPECT_EQ(def.get(fresh.targets()), def.defaultValue) << def.name;
    }
}

}  // namespace
}  // namespace nj::app::settings
