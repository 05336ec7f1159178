#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <type_traits>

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

// getline adds no empty entry for the final line end, so the size of the result is the number of
// lines in the file. A "\r" would stay at the end of its line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The end is put after the last line too, so splitting a saved file and joining it again gives the
// same text.
std::string joinLines(const std::vector<std::string>& lines, const char* end = "\n") {
    std::string text;
    for (const auto& line : lines) text += line + end;
    return text;
}

template <class T>
std::string asText(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<int>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_floating_point_v<T>) {
        std::ostringstream text;
        text << std::setprecision(17) << value;
        return text.str();
    } else {
        return std::to_string(value);
    }
}

using R = test::SettingsRecords;

// A field of the file: set to a value away from its default, and read as
// text (doubles in full) to compare.
struct ConfigField {
    std::string name;
    std::function<void(R&)> change;
    std::function<std::string(R&)> read;
};

template <class At, class Value>
ConfigField field(std::string name, At at, Value value) {
    return {std::move(name), [at, value](R& r) { at(r) = value; },
            [at](R& r) { return asText(at(r)); }};
}

// Every field of the file, in the order of its lines.
const std::vector<ConfigField>& configFields() {
    static const std::vector<ConfigField> fields{
        field(
            "framesPerImage", [](R & r) -> auto& { return r.capture.framesPerImage; }, 25),
        field(
            "totalImages", [](R & r) -> auto& { return r.capture.totalImages; }, 12),
        field(
            "captureMethod", [](R & r) -> auto& { return r.capture.captureMethod; },
            common::CaptureMethod::aviFile),
        field(
            "guideComPort", [](R & r) -> auto& { return r.guide.guideComPort; }, 956),
        field(
            "guideRotation", [](R & r) -> auto& { return r.guide.guideRotation; }, 3),
        field(
            "cursorType", [](R & r) -> auto& { return r.alignment.cursorType; }, 2),
        field(
            "minImpulse", [](R & r) -> auto& { return r.guide.minImpulse; }, 40),
        field(
            "defaultImpulse", [](R & r) -> auto& { return r.guide.defaultImpulse; }, 120),
        field(
            "maxImpulse", [](R & r) -> auto& { return r.guide.maxImpulse; }, 300),
        field(
            "timeLapseMs", [](R & r) -> auto& { return r.capture.timeLapseMs; }, 60000),
        field(
            "autoContrastMode", [](R & r) -> auto& { return r.capture.autoContrastMode; },
            common::AutoContrastMode::all),
        field(
            "cameraPort", [](R & r) -> auto& { return r.longExposure.cameraPort; }, 5),
        field(
            "quiescentState", [](R & r) -> auto& { return r.longExposure.quiescentState; }, 3),
        field(
            "integrationState", [](R & r) -> auto& { return r.longExposure.integrationState; }, 1),
        field(
            "postState", [](R & r) -> auto& { return r.longExposure.postState; }, 2),
        field(
            "disabledState", [](R & r) -> auto& { return r.longExposure.disabledState; }, 255),
        field(
            "finaleState", [](R & r) -> auto& { return r.longExposure.finaleState; }, 128),
        field(
            "exposureMs", [](R & r) -> auto& { return r.longExposure.exposureMs; }, 30000),
        field(
            "postMs", [](R & r) -> auto& { return r.longExposure.postMs; }, 25),
        field(
            "ftpFormat", [](R & r) -> auto& { return r.remote.ftp.ftpFormat; }, 1),
        field(
            "impulsesInFrames", [](R & r) -> auto& { return r.guide.impulsesInFrames; }, true),
        field(
            "ftpEnabled", [](R & r) -> auto& { return r.remote.ftp.ftpEnabled; }, true),
        field(
            "ftpTimeTag", [](R & r) -> auto& { return r.remote.ftp.ftpTimeTag; }, true),
        field(
            "saveFits", [](R & r) -> auto& { return r.capture.saveFits; }, false),
        field(
            "refineManual", [](R & r) -> auto& { return r.alignment.refineManual; }, true),
        field(
            "guideMirror", [](R & r) -> auto& { return r.guide.guideMirror; }, true),
        field(
            "colourImages", [](R & r) -> auto& { return r.image.colourImages; }, true),
        field(
            "displayDuringCapture", [](R & r) -> auto& { return r.capture.displayDuringCapture; },
            false),
        field(
            "autoAddAligned", [](R & r) -> auto& { return r.capture.autoAddAligned; }, true),
        field(
            "parallelControl", [](R & r) -> auto& { return r.longExposure.parallelControl; }, true),
        field(
            "blackFraction", [](R & r) -> auto& { return r.capture.blackFraction; }, 0.0125),
        field(
            "whiteFraction", [](R & r) -> auto& { return r.capture.whiteFraction; }, 0.9995),
        field(
            "imageDirectory", [](R & r) -> auto& { return r.capture.imageDirectory; },
            "/home/observer/m 42 images/"),
        field(
            "fileNamePrefix", [](R & r) -> auto& { return r.capture.fileNamePrefix; },
            "2024-01-02-2130-"),
        field(
            "ftpServer", [](R & r) -> auto& { return r.remote.ftp.ftpServer; },
            "ftp.observatory.test"),
        field(
            "ftpUser", [](R & r) -> auto& { return r.remote.ftp.ftpUser; }, "observer"),
        field(
            "ftpPassword", [](R & r) -> auto& { return r.remote.ftp.ftpPassword; }, "s3cret-Vega"),
        field(
            "ftpFileName", [](R & r) -> auto& { return r.remote.ftp.ftpFileName; }, "latest"),
        field(
            "ftpDirectory", [](R & r) -> auto& { return r.remote.ftp.ftpDirectory; }, "/pub/live"),
        field(
            "ftpTitle", [](R & r) -> auto& { return r.remote.ftp.ftpTitle; }, "Live: M42"),
    };
    return fields;
}

const ConfigField& configField(const std::string& name) {
    const auto& fields = configFields();
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const ConfigField& f) { return f.name == name; });
    EXPECT_NE(found, fields.end()) << name;
    return *found;
}

// Every field of the file away from its default.
void changeEverything(R& r) {
    for (const ConfigField& f : configFields()) f.change(r);
}

void expectSameConfiguration(R& a, R& b) {
    for (const ConfigField& f : configFields()) EXPECT_EQ(f.read(a), f.read(b)) << f.name;
}

// "saved" is written and "loaded" is read into, and they share nothing but the file at path(). A
// test sets "saved", calls savedLines(), may rewrite the file, and then calls load().
class ConfigFileTest : public testing::Test {
  protected:
    std::string path() const { return dir.file("setup.cfg"); }
    std::vector<std::string> savedLines() {
        // ASSERT cannot be used in a function that returns a value, so a failed save is recorded
        // here and the test goes on.
        EXPECT_TRUE(saveConfigFile(path(), saved.targets(), protector));
        return splitLines(readWholeFile(path()));
    }
    bool load(std::vector<std::string>* problems = nullptr) {
        return loadConfigFile(path(), loaded.targets(), protector, problems);
    }

    test::TempDir dir;
    test::MemoryVault vault;
    // Declared after the vault because it is built with the vault's address.
    PasswordProtector protector{{&vault}};
    test::SettingsRecords saved;
    test::SettingsRecords loaded;
};

TEST_F(ConfigFileTest, SavedFileReadsBackToTheSameFields) {
    changeEverything(saved);
    const auto lines = savedLines();
    // Must be an ASSERT: the indexed reads below need all the lines to be there.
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

// The directory exists, so changing into it would succeed and be seen in the last check. Loading
// may only store the text.
TEST_F(ConfigFileTest, ImageDirectoryIsReplacedWithoutChangingTheCurrentDirectory) {
    saved.capture.imageDirectory = dir.dir();
    savedLines();
    const auto before = std::filesystem::current_path();
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.capture.imageDirectory, dir.dir());
    EXPECT_EQ(std::filesystem::current_path(), before);
}

// With six decimals 0.0000123 would be written as 0.000012 and read back as another number. Values
// such as 0.0125 lose nothing and keep the short form "0.012500".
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

// The "\r" must be dropped from texts as well as numbers. A number would read correctly with it,
// but a file name or title would gain a character and fail the comparison.
TEST_F(ConfigFileTest, CrLfFileFromTheOlderProgramLoads) {
    changeEverything(saved);
    writeWholeFile(path(), joinLines(savedLines(), "\r\n"));
    EXPECT_TRUE(load());
    expectSameConfiguration(saved, loaded);
}

TEST_F(ConfigFileTest, BadLinesLeaveTheirFieldsAsTheyWere) {
    changeEverything(saved);
    auto lines = savedLines();
    struct Damage {
        int line;
        const char* text;
        const char* field;
    };
    const Damage damage[] = {
        {1, "0", "framesPerImage"},           // frames per image below 1
        {2, "lots", "totalImages"},           // not a number
        {3, "7", "captureMethod"},            // no such capture method
        {13, "256", "quiescentState"},        // not an 8-bit pattern
        {32, "x.5", "blackFraction"},         // not a double
        {38, "protected:00", "ftpPassword"},  // sealed form that opens with no key
    };
    for (const Damage& d : damage) lines[d.line - 1] = d.text;
    writeWholeFile(path(), joinLines(lines));
    std::vector<std::string> problems;
    EXPECT_TRUE(load(&problems));
    EXPECT_EQ(problems.size(), std::size(damage));
    test::SettingsRecords defaults;
    for (const Damage& d : damage) {
        const ConfigField& f = configField(d.field);
        EXPECT_EQ(f.read(loaded), f.read(defaults)) << "line " << d.line;
    }
    // The lines after the damage are still in their places.
    EXPECT_EQ(loaded.longExposure.integrationState, saved.longExposure.integrationState);
    EXPECT_EQ(loaded.remote.ftp.ftpTitle, saved.remote.ftp.ftpTitle);
}

// Blanks before a number, a plus sign and text after it are all accepted, so "  12 frames" reads
// as 12. This is looser than refusing a line such as "lots", which has no number at all.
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
    // The file holds several port states, yet the call comes once and not once per state, so it
    // sees all of them in their new values.
    EXPECT_EQ(loaded.portStateCalls, 1);
}

// Saving does not create missing directories; both directions report failure through their result.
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
    // The whole file is searched, so the password may not appear on any line, not just on its own.
    EXPECT_EQ(readWholeFile(path()).find("s3cret-Vega"), std::string::npos);
    EXPECT_EQ(lines[37].rfind(protectedPrefix, 0), 0u);

    auto plain = lines;
    plain[37] = "older-plain";
    writeWholeFile(path(), joinLines(plain));
    EXPECT_TRUE(load());
    EXPECT_EQ(loaded.remote.ftp.ftpPassword, "older-plain");
}

// When the vault gives no key, the prefix is written alone, so the password is neither stored nor
// exposed. Reading such a line keeps the password already in the record instead of clearing it.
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
    // The dialogs start in the image directory of the records they are given, so it must be a
    // known directory for the checks of startDirectory.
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
    // The load dialog starts from the directory of the records being loaded into, so it is set
    // here and not in "saved". The load then overwrites it, as the last comparison shows.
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
    // An empty answer stands for a cancelled dialog. Neither command may touch a file or write to
    // the log after it.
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
    // A failed save tells the user and also logs the system's reason. The directory is missing, so
    // the open fails before anything has been written.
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
    // Makes the new contents differ from the old, so that a file which had been rewritten after
    // all would not pass as unchanged.
    changeEverything(saved);
    host.answerSaveFile(path());
    {
        // The 41 lines with these long texts take far more than 64 bytes, so writing begins and
        // then fails. The block lifts the limit again before the checks.
        test::FileSizeLimit full(64);
        ASSERT_TRUE(full.active());
        saveConfigurationCommand(host, saved.targets(), protector);
    }

    EXPECT_EQ(readWholeFile(path()), before);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(host.logged("Configuration saved " + path()));
    namespace fs = std::filesystem;
    // Counts the entries of the directory: one means that the old configuration file is alone
    // there and no partly written file is left beside it.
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
