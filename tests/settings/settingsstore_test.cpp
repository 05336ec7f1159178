/*
 * Drives the settings store through real files in a temporary directory, then the start-up
 * sequence built on it. A test typically writes or saves a file, loads it into fresh records and
 * compares the two. The broad tests walk the settings table, so a setting added there is covered
 * without being named here. Saves and loads mostly go through separate store objects, as in
 * separate runs of the program, and meet in the file, the password protector and the log. The log
 * counts as a result too: an empty one shows that nothing was rejected.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/settings/settingsstore.h"
#include "app/settings/settingstable.h"
#include "tests/settings/settingstestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::app::settings {
namespace {

using test::readWholeFile;
using test::writeWholeFile;

// A value of the setting's form that differs from its default and is accepted.
Value otherValue(const SettingDef& def) {
    switch (def.form) {
        case ValueForm::integer: {
            const auto fallback = std::get<std::int32_t>(def.defaultValue);
            // Steps up by one unless the default already sits at the maximum, where it steps down:
            // a default of 255 with maximum 255 gives 254. A setting that allows a single integer
            // would get a value out of range here.
            return Value(fallback < def.maximum ? fallback + 1 : fallback - 1);
        }
        case ValueForm::real:
            // There is no range check for the real forms, so a new setting must accept its default
            // plus 1.25, or plus 0.5 for single. Both steps are exact in binary, so they add no
            // rounding of their own.
            return Value(std::get<double>(def.defaultValue) + 1.25);
        case ValueForm::single:
            return Value(std::get<float>(def.defaultValue) + 0.5f);
        case ValueForm::text:
            // Quotes, a backslash and a newline force the writer to escape and the reader to undo
            // it. The name inside makes each text different, so two settings that were swapped
            // would not compare equal.
            return Value("\"" + def.name + "\" \\ value\n");
        case ValueForm::binary:
            return Value(Bytes{1, 2});
    }
    return {};
}

struct StoredTextCase {
    const char* name;
    std::size_t length;
    bool taken;  // false: the default stays
};

class SettingsStoreTest : public testing::Test {
  protected:
    // A store holding only a text of the given length, read at start.
    template <std::size_t N>
    void expectStoredTexts(const StoredTextCase (&cases)[N]) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length));
            // A run of one plain character needs no escaping, so the length in the file equals the
            // length that the limit is checked against.
            const std::string stored(c.length, 'a');
            writeStore(std::string(c.name) + " text \"" + stored + "\"\n");
            test::SettingsRecords fresh;
            store().loadSettings(fresh.targets());
            // The result is dereferenced unchecked: a case must name a setting that is in the
            // table.
            const SettingDef& def = *findSetting(c.name);
            // The default is asked for at this moment instead of read from defaultValue, because a
            // default can depend on the process: the image directory follows the current
            // directory.
            EXPECT_EQ(def.get(fresh.targets()), c.taken ? Value(stored) : def.defaultNow());
        }
    }

    std::string file() const { return dir.file("settings.conf"); }
    // Each call builds a new store, so a save cannot lean on anything an earlier store object
    // remembered from its load.
    SettingsStore store() { return SettingsStore(log, protector, file()); }
    std::string fileText() const { return readWholeFile(file()); }
    // A file with the key line and the given value lines.
    void writeStore(const std::string& lines) {
        writeWholeFile(file(), std::string("[") + settingsKeyPath + "]\n" + lines);
    }

    test::TempDir dir;
    test::LogRecorder log;
    test::MemoryVault vault;
    // Keeps a pointer to vault, so vault has to be declared before it and thus outlive it. Tests
    // steer the protector by changing vault directly.
    PasswordProtector protector{{&vault}};
    test::SettingsRecords records;
};

TEST_F(SettingsStoreTest, FirstRunKeepsEveryDefaultAndCreatesTheStoreAtExit) {
    // Both fields are moved off their defaults first. A load that merely left the records alone
    // when the file is missing would fail the loop below.
    records.longExposure.exposureMs = 1;
    records.remote.ftp.ftpServer = "changed";
    // False says that no store was found, not that loading failed: the records are still filled
    // with defaults and nothing is logged.
    EXPECT_FALSE(store().loadSettings(records.targets()));
    for (const auto& def : settingsTable()) {
        EXPECT_EQ(def.get(records.targets()), def.defaultNow()) << def.name;
    }
    EXPECT_EQ(records.capture.imageDirectory,
              common::withTrailingSeparator(std::filesystem::current_path().string()));

    EXPECT_TRUE(store().saveSettings(records.targets()));
    EXPECT_NE(fileText().find(std::string("[") + settingsKeyPath + "]\n"), std::string::npos);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SettingsStoreTest, EveryWrittenValueRoundTrips) {
    store().loadSettings(records.targets());
    // Sets every entry, including those the store does not write. The comparison skips those,
    // since their changed values are not expected in the file.
    for (const auto& def : settingsTable()) def.set(records.targets(), otherValue(def));
    ASSERT_TRUE(store().saveSettings(records.targets()));

    test::SettingsRecords after;
    EXPECT_TRUE(store().loadSettings(after.targets()));
    for (const auto& def : settingsTable()) {
        if (!def.written) continue;
        EXPECT_EQ(def.get(after.targets()), def.get(records.targets())) << def.name;
    }
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SettingsStoreTest, ValuesAreWrittenNumbersFirstThenTextsInTheirOrder) {
    records.remote.ftp.ftpPassword = "the user's own";  // the placeholder is not written
    store().saveSettings(records.targets());
    const std::string text = fileText();
    std::size_t last = 0;
    for (const SettingDef* def : settingsWriteOrder()) {
        // The leading newline and the form after the name pin the match to a whole name at the
        // start of a line. Without them a search for CM could stop at CM0.
        const auto at = text.find("\n" + def->name + " " + std::string(formName(def->form)));
        // A secret setting is stored sealed, so its line says binary whatever form the table gives
        // it.
        const auto secretAt = text.find("\n" + def->name + " binary");
        const auto found = def->secret ? secretAt : at;
        ASSERT_NE(found, std::string::npos) << def->name;
        // The key line holds position 0 onwards, so starting last at 0 still demands that the
        // first value comes after it. Each later value must then lie further on than the one
        // before.
        EXPECT_GT(found, last) << def->name;
        last = found;
    }
    EXPECT_EQ(text.find("\nNOEL "), std::string::npos);
    EXPECT_EQ(text.find("\nHollisBrant "), std::string::npos);
}

TEST_F(SettingsStoreTest, StoredTextsOfMoreThan78CharactersAreIgnored) {
    // The limit is inclusive: 78 characters are taken and 79 are not. Length 0 checks that a
    // stored empty text counts as a value and is not treated as missing.
    const StoredTextCase cases[] = {{"DIR", 78, true},
                                    {"DIR", 79, false},
                                    {"HEDv1", 78, true},
                                    {"HEDv1", 200, false},
                                    {"TWAT", 0, true}};
    expectStoredTexts(cases);
}

TEST_F(SettingsStoreTest, DevicePipelinesAndTheCameraLibraryAreKeptAndMayBeLong) {
    records.drivers.artemisLibrary = "changed";
    store().loadSettings(records.targets());
    EXPECT_EQ(records.drivers.artemisLibrary, "libartemisccd.so");

    // The quotes inside the pipeline must survive escaping. The first and last slots used here are
    // far apart, so a mix-up of slots would show in the comparison of the whole array.
    records.drivers.wdmPipelines[0] = "videotestsrc pattern=ball ! video/x-raw,format=\"BGR\"";
    records.drivers.wdmPipelines[7] =
        "rtspsrc location=rtsp://" + std::string(300, 'h') + "/cam ! decodebin";
    records.drivers.artemisLibrary = "/opt/cameras/" + std::string(200, 'd') + "/libccd.so";
    ASSERT_TRUE(store().saveSettings(records.targets()));
    test::SettingsRecords after;
    EXPECT_TRUE(store().loadSettings(after.targets()));
    EXPECT_EQ(after.drivers.wdmPipelines, records.drivers.wdmPipelines);
    EXPECT_EQ(after.drivers.artemisLibrary, records.drivers.artemisLibrary);

    // These settings have a limit of 4096 characters, also inclusive, in place of the 78 that
    // apply to DIR and HEDv1.
    const StoredTextCase cases[] = {
        {"WDMP1", 4096, true}, {"WDMP8", 4097, false}, {"ARTL", 4097, false}};
    expectStoredTexts(cases);
}

TEST_F(SettingsStoreTest, ReadOnlyValuesAreReadAndStayAsStoredByHand) {
    writeStore("NOEL int 0\nHollisBrant int 2\nETIM int 2500\n");
    store().loadSettings(records.targets());
    EXPECT_EQ(records.window.splashCount, 0);
    EXPECT_EQ(records.sources.hollisBrant, 2);
    EXPECT_EQ(records.longExposure.exposureMs, 2500);

    // The records now disagree with the file. After the save the file must still hold 0 and 2, so
    // 50 and 1 were neither written nor allowed to remove the stored lines.
    records.window.splashCount = 50;
    records.sources.hollisBrant = 1;
    store().saveSettings(records.targets());
    test::SettingsRecords after;
    store().loadSettings(after.targets());
    EXPECT_EQ(after.window.splashCount, 0);
    EXPECT_EQ(after.sources.hollisBrant, 2);
}

TEST_F(SettingsStoreTest, ValuesAndKeysOfOthersSurviveASave) {
    // CM appears under two keys with different values. Loading must take the 0 under its own key,
    // which means clipboard, and saving must leave the 2 under the other key as it was.
    writeWholeFile(file(), "[SOFTWARE\\Tarnhill\\Nightjar\\3.3]\nCM int 2\n[" +
                               std::string(settingsKeyPath) + "]\nXTRA text \"kept\"\nCM int 0\n");
    store().loadSettings(records.targets());
    EXPECT_EQ(records.capture.captureMethod, common::CaptureMethod::clipboard);
    store().saveSettings(records.targets());
    // The section pointers below point into read.contents, so read has to stay in scope while they
    // are used.
    const auto read = readSettingsFile(file());
    const auto* older = read.contents.section("SOFTWARE\\Tarnhill\\Nightjar\\3.3");
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(*older->find("CM"), Value(std::int32_t{2}));
    const auto* current = read.contents.section(settingsKeyPath);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(*current->find("XTRA"), Value(std::string("kept")));
}

TEST_F(SettingsStoreTest, UnusableValuesKeepTheirDefaultsAndAreReported) {
    // Two kinds of bad value are mixed here. QSTA, LOGSTEPS, NPIN, CM and CAMTYPE have the right
    // form but lie out of range; ETIM, CTH, HighC and DIR have the wrong form. Forms are not
    // converted, not even double to float, as CTH shows.
    const std::pair<const char*, const char*> cases[] = {
        {"QSTA int 256", "QSTA"},    {"LOGSTEPS int 0", "LOGSTEPS"}, {"NPIN int 32", "NPIN"},
        {"CM int 3", "CM"},          {"ETIM double 5", "ETIM"},      {"CTH double 0.2", "CTH"},
        {"HighC float 90", "HighC"}, {"DIR int 4", "DIR"},           {"CAMTYPE int 6", "CAMTYPE"},
    };
    for (const auto& [line, name] : cases) {
        SCOPED_TRACE(line);
        // The log is shared by all cases, so an old line could otherwise satisfy the check for the
        // current name.
        log.lines.clear();
        writeStore(std::string(line) + "\n");
        test::SettingsRecords fresh;
        store().loadSettings(fresh.targets());
        const SettingDef& def = *findSetting(name);
        EXPECT_EQ(def.get(fresh.targets()), def.defaultNow());
        EXPECT_TRUE(log.mentions(name));
    }
}

TEST_F(SettingsStoreTest, DamagedFileIsReportedAndTheRestIsRead) {
    // Five lines yield no value: the garbage, ETIM without a number, the broken key line, LOGMAX
    // beyond 32 bits and the lone NUL. ETIM and LOGMAX must therefore show their defaults, 10000
    // and 16000.
    std::string junk = "CM int 0\n\x01\x02\xff garbage\nETIM int\n[broken\nFTIM int 33\n";
    // The explicit std::string makes the NUL part of the text; adding '\0' to a bare literal would
    // be pointer arithmetic. PTIM ends the file without a newline and must still be read.
    junk += std::string("LOGMAX int 999999999999\n") + '\0' + "\nPTIM int 44";
    writeStore(junk);
    EXPECT_TRUE(store().loadSettings(records.targets()));
    EXPECT_EQ(records.capture.captureMethod, common::CaptureMethod::clipboard);
    EXPECT_EQ(records.longExposure.exposureMs, 10000);
    EXPECT_EQ(records.longExposure.logMaxMs, 16000);
    // The broken key line is skipped alone; the values after it are kept.
    EXPECT_EQ(records.longExposure.finaleMs, 33);
    EXPECT_EQ(records.longExposure.postMs, 44);
    EXPECT_GE(log.lines.size(), 4u);
    EXPECT_TRUE(log.mentions("line 5: bad key line; skipped"));

    // Saving puts the old content aside in the .damaged copy and writes a well-formed store, which
    // is why the next load logs nothing.
    ASSERT_TRUE(store().saveSettings(records.targets()));
    EXPECT_EQ(readWholeFile(file() + ".damaged").find("garbage") != std::string::npos, true);
    log.lines.clear();
    test::SettingsRecords after;
    EXPECT_TRUE(store().loadSettings(after.targets()));
    EXPECT_EQ(after.capture.captureMethod, common::CaptureMethod::clipboard);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(SettingsStoreTest, OneBadLineLosesNothingElse) {
    writeStore(
        "ETIM int 2500\n[broken\nCAMTYPE int 3\nFTPs text \"ftp.example.org\"\n"
        "garbage line\nLOGSTEPS int 6\n");
    EXPECT_TRUE(store().loadSettings(records.targets()));
    EXPECT_EQ(records.longExposure.exposureMs, 2500);
    EXPECT_EQ(records.cameraType, 3);
    EXPECT_EQ(records.remote.ftp.ftpServer, "ftp.example.org");
    EXPECT_EQ(records.longExposure.logSteps, 6);
    EXPECT_TRUE(log.mentions("line 3: bad key line; skipped"));
    EXPECT_TRUE(log.mentions("line 6: "));
}

TEST_F(SettingsStoreTest, BinaryFileDoesNotStopTheStart) {
    std::string noise;
    // 7919 is odd, so the low byte runs through all 256 values before it repeats, 16 times over in
    // 4096 bytes, beginning 0, 239, 222. Newlines, brackets and NULs are thus all present, and a
    // failure can be repeated exactly.
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919) & 0xff);
    writeWholeFile(file(), noise);
    store().loadSettings(records.targets());
    for (const auto& def : settingsTable()) {
        EXPECT_EQ(def.get(records.targets()), def.defaultNow()) << def.name;
    }
}

// A NaN or an infinity reaches nothing: the RAW matrix would make every
// demosaiced pixel undefined.
TEST_F(SettingsStoreTest, NonFiniteNumbersKeepTheirDefaults) {
    for (const char* line : {"RedA double nan", "GreenB double -inf", "HighC double inf",
                             "LowC double -nan", "CTH float nan"}) {
        SCOPED_TRACE(line);
        log.lines.clear();
        writeStore(std::string(line) + "\n");
        test::SettingsRecords fresh;
        store().loadSettings(fresh.targets());
        // Takes the characters before the first space as the setting's name: for "RedA double nan"
        // that is the first 4. Every line in the list must contain a space.
        const std::string name(line, std::string_view(line).find(' '));
        const SettingDef& def = *findSetting(name);
        EXPECT_EQ(def.get(fresh.targets()), def.defaultNow());
        EXPECT_TRUE(log.mentions(name));
    }
}

TEST_F(SettingsStoreTest, UnwritableStoreIsReported) {
    // A directory in the way blocks the write even for root, whom permission bits would not stop.
    std::filesystem::create_directory(file());  // a directory where the file should be
    EXPECT_FALSE(store().saveSettings(records.targets()));
    EXPECT_TRUE(log.mentions("not saved"));
}

TEST_F(SettingsStoreTest, PortDevicesOfThisMachineRoundTrip) {
    ports::PortDevicePaths paths;
    paths.serialDevices[0] = "/dev/ttyUSB0";
    paths.serialDevices[7] = "/dev/ttyACM1";
    // Parallel devices are keyed by port address, and the stored name carries it in hexadecimal:
    // 888 is 0x378, hence LPTDEV378 below.
    paths.parallelDevices[888] = "/dev/parport1";
    paths.parallelDevices[0x2E8] = "/dev/parport3";
    auto targets = records.targets();
    // The records do not supply device paths, so the test attaches its own. The targets hold a
    // pointer, so later changes to paths are seen by the second save without binding again.
    targets.devicePaths = &paths;
    store().saveSettings(targets);
    EXPECT_NE(fileText().find("\nLPTDEV378 text \"/dev/parport1\""), std::string::npos);

    ports::PortDevicePaths read;
    test::SettingsRecords after;
    auto afterTargets = after.targets();
    afterTargets.devicePaths = &read;
    store().loadSettings(afterTargets);
    EXPECT_EQ(read.serialDevices, paths.serialDevices);
    EXPECT_EQ(read.parallelDevices, paths.parallelDevices);

    // A device taken away is gone from the store too.
    paths.serialDevices[7].clear();
    // The two kinds of device are removed differently: a serial slot is emptied, a parallel entry
    // is erased from the map. Either way the save must delete the stored line, or the next load
    // would bring the device back.
    paths.parallelDevices.erase(0x2E8);
    store().saveSettings(targets);
    // A fresh object is needed, since entries left over from the previous load could hide what the
    // store really holds.
    ports::PortDevicePaths again;
    afterTargets.devicePaths = &again;
    store().loadSettings(afterTargets);
    EXPECT_EQ(again.serialDevices, paths.serialDevices);
    EXPECT_EQ(again.parallelDevices, paths.parallelDevices);
}

// --- the FTP password ----------------------------------------------------

const std::string secretWord = "Tr0ub4dor&3-orion";

// Searches the whole directory tree and not just the store, so that a damaged copy or a leftover
// temporary file holding the plain password is caught too.
bool anyFileHolds(const std::filesystem::path& dir, const std::string& text) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() &&
            readWholeFile(entry.path().string()).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(SettingsStoreTest, PasswordIsSealedInTheStoreAndReadBack) {
    records.remote.ftp.ftpPassword = secretWord;
    store().saveSettings(records.targets());
    EXPECT_FALSE(anyFileHolds(dir.path(), secretWord));
    EXPECT_NE(fileText().find("\nFTPp binary "), std::string::npos);

    test::SettingsRecords after;
    store().loadSettings(after.targets());
    EXPECT_EQ(after.remote.ftp.ftpPassword, secretWord);
}

TEST_F(SettingsStoreTest, TheKeyIsMadeOnlyWhenAPasswordIsFirstSealed) {
    // The built-in placeholder is not sealed: no key, nothing stored for it.
    store().loadSettings(records.targets());
    ASSERT_TRUE(store().saveSettings(records.targets()));
    // The vault is still empty, so saving the placeholder neither asked for a key to be made nor
    // stored one. The later save with a real password must fill it.
    EXPECT_FALSE(vault.key);
    EXPECT_EQ(fileText().find("FTPp"), std::string::npos);
    test::SettingsRecords placeholder;
    store().loadSettings(placeholder.targets());
    EXPECT_EQ(Value(placeholder.remote.ftp.ftpPassword), findSetting("FTPp")->defaultNow());

    records.remote.ftp.ftpPassword = secretWord;
    ASSERT_TRUE(store().saveSettings(records.targets()));
    EXPECT_TRUE(vault.key);
    test::SettingsRecords after;
    store().loadSettings(after.targets());
    EXPECT_EQ(after.remote.ftp.ftpPassword, secretWord);
}

TEST_F(SettingsStoreTest, PlainPasswordOfAnOlderStoreIsReadAndSealedAtExit) {
    // The password is accepted in text form although the store writes it as binary. The save must
    // replace this line, not add a sealed one beside it.
    writeStore("FTPp text \"" + secretWord + "\"\n");
    store().loadSettings(records.targets());
    EXPECT_EQ(records.remote.ftp.ftpPassword, secretWord);
    store().saveSettings(records.targets());
    EXPECT_FALSE(anyFileHolds(dir.path(), secretWord));
    test::SettingsRecords after;
    store().loadSettings(after.targets());
    EXPECT_EQ(after.remote.ftp.ftpPassword, secretWord);
}

TEST_F(SettingsStoreTest, DamagedCopyHoldsNoPlainPassword) {
    // The garbage line is there to make the save keep a .damaged copy. That copy must drop the
    // password line yet keep its neighbours, and the password itself must still be loaded.
    writeStore("\x01 garbage\nFTPp text \"" + secretWord + "\"\nETIM int 500\n");
    store().loadSettings(records.targets());
    EXPECT_EQ(records.remote.ftp.ftpPassword, secretWord);
    ASSERT_TRUE(store().saveSettings(records.targets()));
    const std::string damaged = readWholeFile(file() + ".damaged");
    EXPECT_NE(damaged.find("garbage"), std::string::npos);
    EXPECT_NE(damaged.find("ETIM int 500"), std::string::npos);
    EXPECT_FALSE(anyFileHolds(dir.path(), secretWord));
    struct stat info {};
    ASSERT_EQ(::stat((file() + ".damaged").c_str(), &info), 0);
    // The mask strips the file type bits. What remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SettingsStoreTest, WithoutAKeyThePasswordIsLeftOutNotWrittenPlain) {
    writeStore("FTPp text \"" + secretWord + "\"\n");
    // Switched off before the first load, so the protector has had no chance to obtain a key.
    // Reading the plain text needs none; saving does, and then the password is dropped and the
    // loss is logged.
    vault.answers = false;
    store().loadSettings(records.targets());
    store().saveSettings(records.targets());
    EXPECT_FALSE(anyFileHolds(dir.path(), secretWord));
    EXPECT_EQ(fileText().find("FTPp"), std::string::npos);
    EXPECT_TRUE(log.mentions("password is not saved"));
}

TEST_F(SettingsStoreTest, SealedPasswordThatCannotBeOpenedIsKeptAsStored) {
    records.remote.ftp.ftpPassword = secretWord;
    store().saveSettings(records.targets());
    const auto first = readSettingsFile(file());
    const Value* sealed = first.contents.section(settingsKeyPath)->find("FTPp");
    ASSERT_NE(sealed, nullptr);
    const Value sealedValue = *sealed;

    // A run where the key cannot be had: the default stands in, the stored form stays.
    test::MemoryVault silent;
    silent.answers = false;
    // A new protector is used because the fixture's own has already worked with the key.
    PasswordProtector keyless({&silent});
    SettingsStore run(log, keyless, file());
    test::SettingsRecords middle;
    run.loadSettings(middle.targets());
    EXPECT_EQ(middle.remote.ftp.ftpPassword, remote::defaultFtpPassword);
    EXPECT_TRUE(log.mentions("cannot be unlocked"));
    // The records now hold the placeholder, which is not written. The save must not take that as a
    // reason to delete or replace the sealed value it could not open.
    run.saveSettings(middle.targets());
    EXPECT_EQ(*readSettingsFile(file()).contents.section(settingsKeyPath)->find("FTPp"),
              sealedValue);

    // Another new protector, this time on the vault that holds the key: opening the password shows
    // that the stored bytes came through the keyless run intact.
    PasswordProtector again({&vault});
    test::SettingsRecords after;
    SettingsStore(log, again, file()).loadSettings(after.targets());
    EXPECT_EQ(after.remote.ftp.ftpPassword, secretWord);
}

// --- start-up --------------------------------------------------------------

class StartUpTest : public SettingsStoreTest {
  protected:
    void SetUp() override { startDir = std::filesystem::current_path(); }
    // Start-up moves the process into the stored image directory, here the temporary one. Going
    // back must happen before the fixture's members are destroyed, or later tests would run in a
    // directory that no longer exists.
    void TearDown() override { std::filesystem::current_path(startDir); }
    std::filesystem::path startDir;
};

TEST_F(StartUpTest, RunsTheStepsAndLogsNightjarStartedLast) {
    // CAMTYPE is left out so that the camera question is asked. The temporary path must fit the 78
    // characters that DIR accepts; a longer one would be ignored and the current directory would
    // not change as expected.
    writeStore("AVIS int 0\nDIR text \"" + dir.dir() + "\"\nCM0 text \"rrrrrggggggbbbbb\"\n");
    records.capture.saveFits = false;
    std::vector<std::string> steps;
    StartupSteps hooks;
    hooks.loadGuideCommands = [&] { steps.push_back("guide"); };
    hooks.checkPortConflict = [&] { steps.push_back("conflict"); };
    hooks.chooseCameraType = [&]() -> std::optional<int> {
        steps.push_back("camera");
        return 4;
    };
    auto s = store();
    startUp(s, records.targets(), log, hooks);
    EXPECT_EQ(steps, (std::vector<std::string>{"guide", "conflict", "camera"}));
    EXPECT_EQ(records.portStateCalls, 1);
    EXPECT_TRUE(records.capture.saveFits);
    EXPECT_EQ(records.cameraType, 4);
    // The current directory is reported with symbolic links resolved, so the expected path has to
    // be resolved as well.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.path()));
    // The 16 letters stand for the bits of a pixel from the top: 5 r, 6 g, 5 b. The g letters
    // cover bits 10 to 5, which gives 0x07e0.
    EXPECT_EQ(records.image.channelMask[imagefiles::green][imagefiles::mask16], 0x07e0u);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "Nightjar started");
}

TEST_F(StartUpTest, ChosenCameraTypeIsNotAskedAgain) {
    writeStore("CAMTYPE int 2\nAVIS int 1\n");
    records.capture.saveFits = false;
    bool asked = false;
    // The other hooks stay unset, so startUp has to cope with empty ones. The camera hook would
    // answer 0, so a call would also show up as a changed type.
    StartupSteps hooks;
    hooks.chooseCameraType = [&]() -> std::optional<int> {
        asked = true;
        return 0;
    };
    auto s = store();
    startUp(s, records.targets(), log, hooks);
    EXPECT_FALSE(asked);
    EXPECT_EQ(records.cameraType, 2);
    EXPECT_FALSE(records.capture.saveFits);
}

}  // namespace
}  // namespace nj::app::settings
