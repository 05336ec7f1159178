/*
 * Runs the dark and flat batch commands on real FITS files in a temporary folder and reads the
 * results back. Each test queues the answers to the file dialogs, calls the command, then compares
 * the written planes, the BatchOutcome counts, and the host's log, messages and titles. A dark
 * batch asks for its master dark first and the lights second, so the answers must be queued in
 * that order; a flat batch uses the flat already held in the state. Much of the checking concerns
 * names: a result is not saved if its name is ambiguous or belongs to a file that is still needed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "calibration/calibrationbatch.h"
#include "calibration/darkcommands.h"
#include "calibration/darkdialogs.h"
#include "calibration/darkframe.h"
#include "calibration/flatcommands.h"
#include "calibration/flatfield.h"
#include "tests/calibration/calibrationtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::calibration {
namespace {

using test::makeImage;
using test::readFitsPlane;
using test::writeFits;

struct NameCase {
    const char* path;
    bool colour;
    const char* expected;  // nullptr: not saved
};

// The suffix goes before the dot, and only dots after the last slash count. In colour mode the tag
// is removed first, so m42(red) and m42(grn) give the same name; otherwise the tag is ordinary
// text and stays. Without exactly one dot there is no name.
TEST(BatchOutputName, ReplacesTheSingleDotOfTheFileName) {
    const NameCase cases[] = {
        {"/obs/m42.fit", false, "/obs/m42_dark.fit"},
        {"/obs/m42(red).fit", true, "/obs/m42_dark.fit"},
        {"/obs/m42(grn).fit", true, "/obs/m42_dark.fit"},
        {"/obs/m42(red).fit", false, "/obs/m42(red)_dark.fit"},
        {"/obs/night.m42.fit", false, nullptr},
        {"/obs/night.m42(red).fit", true, nullptr},
        {"/obs/noextension", false, nullptr},
        {"/obs.2024/m42.fit", false, "/obs.2024/m42_dark.fit"},  // a dotted directory is fine
        {"m42.fit", false, "m42_dark.fit"},
    };
    for (const NameCase& c : cases) {
        const std::optional<std::string> name = batchOutputName(c.path, darkSuffix, c.colour);
        if (c.expected) {
            EXPECT_EQ(name, std::optional<std::string>(c.expected)) << c.path;
        } else {
            // Prints the name that was wrongly produced, since an empty optional is the expected
            // result.
            EXPECT_FALSE(name) << c.path << " -> " << name.value_or("");
        }
    }
}

// Every test gets its own folder with a 2 x 1 master dark of {100, 150}. The image starts as a
// single pixel, so the two-pixel planes seen later can only come from files that the command
// loaded.
class DarkBatch : public ::testing::Test {
  protected:
    void SetUp() override {
        settings.imageDirectory = dir.dir();
        settings.autoContrastMode = common::AutoContrastMode::all;
        writeFits(makeImage(2, 1, {100, 150}), dir.file("dark.fit"));
    }
    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image = makeImage(1, 1, {0});
    CalibrationState state;
    BatchSettings settings;
};

TEST_F(DarkBatch, ADamagedFileInTheMiddleIsReportedAndSkippedAndTheOthersAreWritten) {
    // The first pixel gives 150 - 100 = 50. The second would be 100 - 150 = -50, and the written
    // file holds 0 instead.
    writeFits(makeImage(2, 1, {150, 100}), dir.file("a.fit"));
    {
        std::ofstream broken(dir.file("b.fit"));
        broken << "this is not a FITS file";
    }
    writeFits(makeImage(2, 1, {300, 400}), dir.file("c.fit"));
    state.darkPresent = state.darkForSaving = true;  // discarded first

    // Answers are used in the order queued: this one serves the dark dialog, the next the light
    // dialog, which is why the lights are request 1 further down.
    host.answerOpenFile(std::vector<std::string>{dir.file("dark.fit")});
    host.answerOpenFile(
        std::vector<std::string>{dir.file("a.fit"), dir.file("b.fit"), dir.file("c.fit")});
    const BatchOutcome outcome = multipleDarkCommand(image, state, settings, host);

    EXPECT_EQ(readFitsPlane(dir.file("a_dark.fit")), (imagefiles::Plane{50, 0}));
    EXPECT_EQ(readFitsPlane(dir.file("c_dark.fit")), (imagefiles::Plane{200, 250}));
    EXPECT_FALSE(std::filesystem::exists(dir.file("b_dark.fit")));
    // The damaged file counts as skipped and not as processed, so the two add up to the three
    // files selected.
    EXPECT_EQ(outcome.processed, 2);
    EXPECT_EQ(outcome.saved, 2);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_TRUE(outcome.imageShown);
    EXPECT_TRUE(outcome.autoContrastRequest);

    ASSERT_EQ(host.messages.size(), 1u);  // the reader's own report of b.fit
    // Searching backwards from position 0 succeeds only if the message starts with this text. The
    // error number after it is left open.
    EXPECT_EQ(host.messages[0].rfind("Error reading fits file - error ", 0), 0u);
    // A light that succeeds is logged by its path alone under the heading line, while the failed
    // one gets its own explanation in selection order.
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{
                  "Dark image " + dir.file("dark.fit") + " subtracted from:", dir.file("a.fit"),
                  "Not processed, the file could not be loaded: " + dir.file("b.fit"),
                  dir.file("c.fit")}));
    // The counter follows the position in the selection, so the damaged file still uses up number
    // 2. The normal title must come back at the end.
    EXPECT_EQ(host.titles,
              (std::vector<std::string>{"Processing image 1 of 3", "Processing image 2 of 3",
                                        "Processing image 3 of 3", normalWindowTitle}));
    EXPECT_EQ(host.waitCursorDepth, 0);
    // The last light, dark-subtracted, stays; the dark shows on the display.
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{200, 250}));
    EXPECT_TRUE(image.meta.imageValid);
    EXPECT_TRUE(state.darkForDisplay);
    EXPECT_FALSE(state.darkForSaving);

    const host::FileDialogRequest& lights = host.fileDialogs.at(1);
    EXPECT_EQ(lights.title, "Select light frame(s)");
    EXPECT_TRUE(lights.multipleSelection);
    EXPECT_EQ(lights.startDirectory, dir.dir());
    EXPECT_EQ(lights.initialName, "*.fit");
}

TEST_F(DarkBatch, NeverWritesOverASelectedFileAndSkipsNamesWithTwoDots) {
    // x_dark.fit comes first: processing x.fit afterwards must not replace it.
    writeFits(makeImage(2, 1, {1000, 1000}), dir.file("x_dark.fit"));
    // Its output name is x_dark.fit, which was selected as a light. The check has to cover the
    // whole selection, not only the files still to come, because x_dark.fit has already been
    // processed by then.
    writeFits(makeImage(2, 1, {500, 500}), dir.file("x.fit"));
    writeFits(makeImage(2, 1, {500, 500}), dir.file("night.m42.fit"));
    host.answerOpenFile(std::vector<std::string>{dir.file("dark.fit")});
    host.answerOpenFile(std::vector<std::string>{dir.file("x_dark.fit"), dir.file("x.fit"),
                                                 dir.file("night.m42.fit")});
    const BatchOutcome outcome = multipleDarkCommand(image, state, settings, host);

    EXPECT_EQ(readFitsPlane(dir.file("x_dark.fit")), (imagefiles::Plane{1000, 1000}));
    // A selected file that already carries the suffix simply gets it again: 1000 - 100 = 900 and
    // 1000 - 150 = 850.
    EXPECT_EQ(readFitsPlane(dir.file("x_dark_dark.fit")), (imagefiles::Plane{900, 850}));
    EXPECT_EQ(outcome.saved, 1);
    EXPECT_TRUE(
        host.logged("Not saved, it would overwrite a selected file: " + dir.file("x_dark.fit")));
    EXPECT_TRUE(
        host.logged("Not saved, more than one dot in the file name: " + dir.file("night.m42.fit")));
    // The two-dot light was still processed.
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{400, 350}));
}

// The master dark is not among the lights, but a light's output name can
// be the dark's own: m42_dark.fit subtracted from m42.fit.
TEST_F(DarkBatch, NeverWritesOverTheDarkInUse) {
    // Same values as dark.fit. If m42.fit were saved under this name, the master would become
    // {400, 350}.
    writeFits(makeImage(2, 1, {100, 150}), dir.file("m42_dark.fit"));
    writeFits(makeImage(2, 1, {500, 500}), dir.file("m42.fit"));
    writeFits(makeImage(2, 1, {500, 500}), dir.file("m43.fit"));
    host.answerOpenFile(std::vector<std::string>{dir.file("m42_dark.fit")});
    host.answerOpenFile(std::vector<std::string>{dir.file("m42.fit"), dir.file("m43.fit")});
    const BatchOutcome outcome = multipleDarkCommand(image, state, settings, host);

    EXPECT_EQ(readFitsPlane(dir.file("m42_dark.fit")), (imagefiles::Plane{100, 150}));
    // The refusal concerns one light only; the batch goes on with m43.fit, and the refused light
    // is counted as skipped.
    EXPECT_EQ(readFitsPlane(dir.file("m43_dark.fit")), (imagefiles::Plane{400, 350}));
    EXPECT_EQ(outcome.saved, 1);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_TRUE(host.logged("Not saved, it would overwrite the dark or flat in use: " +
                            dir.file("m42_dark.fit")));
}

TEST_F(DarkBatch, ColourDarkSetIsKeptWhole) {
    image.colourImages = true;
    // In colour mode one name yields three files, tagged (red), (grn) and (blu) before the
    // extension. The dark is then chosen by its green file, yet all three must be protected: an
    // overwritten red file would read {100, 0} and a blue one {300, 0}.
    writeFits(makeImage(2, 1, {10, 10}, {20, 20}, {30, 30}), dir.file("m42_dark.fit"));
    writeFits(makeImage(2, 1, {110, 10}, {220, 20}, {330, 30}), dir.file("m42.fit"));
    host.answerOpenFile(std::vector<std::string>{dir.file("m42_dark(grn).fit")});
    host.answerOpenFile(std::vector<std::string>{dir.file("m42(red).fit")});
    EXPECT_EQ(multipleDarkCommand(image, state, settings, host).saved, 0);
    EXPECT_EQ(readFitsPlane(dir.file("m42_dark(red).fit")), (imagefiles::Plane{10, 10}));
    EXPECT_EQ(readFitsPlane(dir.file("m42_dark(blu).fit")), (imagefiles::Plane{30, 30}));
}

TEST_F(DarkBatch, ColourSetsAreSavedWithTheirTagsAfterTheSuffix) {
    image.colourImages = true;
    writeFits(makeImage(2, 1, {10, 10}, {20, 20}, {30, 30}), dir.file("cd.fit"));
    writeFits(makeImage(2, 1, {110, 10}, {220, 20}, {330, 30}), dir.file("m42.fit"));
    // Only the red file is picked in each dialog; the green and blue results below show that the
    // rest of the set is loaded with it.
    host.answerOpenFile(std::vector<std::string>{dir.file("cd(red).fit")});
    host.answerOpenFile(std::vector<std::string>{dir.file("m42(red).fit")});
    multipleDarkCommand(image, state, settings, host);

    EXPECT_EQ(host.fileDialogs.at(0).title, "Select (red) dark frame - (grn) etc must exist");
    // The suffix lands before the tag, so the output is again a set that can be loaded through its
    // red file. Red gives 110 - 10 = 100 and 10 - 10 = 0.
    EXPECT_EQ(readFitsPlane(dir.file("m42_dark(red).fit")), (imagefiles::Plane{100, 0}));
    EXPECT_EQ(readFitsPlane(dir.file("m42_dark(grn).fit")), (imagefiles::Plane{200, 0}));
    EXPECT_EQ(readFitsPlane(dir.file("m42_dark(blu).fit")), (imagefiles::Plane{300, 0}));
}

TEST_F(DarkBatch, TheScaledVariantScalesTheDarkBeforeTheLights) {
    writeFits(makeImage(2, 1, {150, 150}), dir.file("a.fit"));
    host.answerOpenFile(std::vector<std::string>{dir.file("dark.fit")});
    // Half of {100, 150} is {50, 75}, so a light of {150, 150} becomes {100, 75}. Unscaled, it
    // would have become {50, 0}.
    host.answerDialog<ScaleDarkDialog>([](ScaleDarkDialog& d) {
        d.factor = 0.5;
        return true;
    });
    host.answerOpenFile(std::vector<std::string>{dir.file("a.fit")});
    multipleDarkScaledCommand(image, state, settings, host);

    EXPECT_EQ(readFitsPlane(dir.file("a_dark.fit")), (imagefiles::Plane{100, 75}));
    EXPECT_EQ(host.fileDialogs.at(1).title, "Select all light frame(s)");
    // The scaled command has its own log wording: the dark and the factor come first, then a full
    // sentence for each light.
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"Dark image " + dir.file("dark.fit"), "Dark scaled  0.500",
                                        "Dark subtracted from " + dir.file("a.fit")}));
}

TEST_F(DarkBatch, CancelStillDiscardsTheDarkAndADarkThatFailsToLoadEndsTheCommand) {
    state.darkPresent = state.darkForDisplay = true;
    // No file is chosen, yet the flags set above must be off afterwards, so the old dark is given
    // up even when no new one replaces it.
    host.answerOpenFile(std::nullopt);
    multipleDarkCommand(image, state, settings, host);
    EXPECT_FALSE(state.darkPresent || state.darkForDisplay);

    host.answerOpenFile(std::vector<std::string>{dir.file("missing.fit")});
    multipleDarkCommand(image, state, settings, host);
    // One request from the cancelled call and one from the failed load make two.
    EXPECT_EQ(host.fileDialogs.size(), 2u);  // no light dialog after a failed dark
    EXPECT_FALSE(state.darkPresent);
}

TEST_F(DarkBatch, MoreThanTwoHundredFilesAreCutWithAMessage) {
    std::vector<std::string> lights;
    for (int i = 0; i < 201; ++i) {
        lights.push_back(dir.file("l" + std::to_string(i) + ".fit"));
        // Only the files at index 199 and 200, the last one allowed and the first one too many,
        // are really written. The other names lead nowhere and are skipped, so the two existence
        // checks below test exactly the limit.
        if (i == 199 || i == 200) writeFits(makeImage(2, 1, {200, 200}), lights.back());
    }
    host.answerOpenFile(std::vector<std::string>{dir.file("dark.fit")});
    host.answerOpenFile(lights);
    multipleDarkCommand(image, state, settings, host);
    // Looks at the first message only, because reports about the files that do not exist can
    // follow it.
    EXPECT_EQ(host.messages.front(),
              "The maximum number of files selected must not exceed 200 - any remaining files "
              "are ignored");
    EXPECT_TRUE(std::filesystem::exists(dir.file("l199_dark.fit")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("l200_dark.fit")));
    EXPECT_EQ(host.lastTitle(), normalWindowTitle);
    // The last title is the normal one, so the final progress text stands just before it. Its
    // total is the cut number, 200, not the 201 selected.
    EXPECT_EQ(host.titles.at(host.titles.size() - 2), "Processing image 200 of 200");
}

TEST(FlatBatch, DividesEachFileAndSavesItUnderTheFlatName) {
    nj::test::TempDir dir;
    nj::test::TestHost host;
    CalibrationState state;
    BatchSettings settings;
    settings.imageDirectory = dir.dir();
    settings.autoContrastMode = common::AutoContrastMode::last;
    settings.imagesLeft = 2;
    imagefiles::WorkingImage image = makeImage(2, 1, {50, 150});
    // Without a flat the command ends with nothing processed. No file dialog answer has been
    // queued for it at this point.
    EXPECT_EQ(batchFlatCommand(image, state, settings, host).processed, 0);  // no flat: nothing
    ASSERT_TRUE(useImageAsFlat(image, state, host));
    writeFits(makeImage(2, 1, {1000, 1000}), dir.file("l.fit"));
    // Three pixels wide, so it cannot be matched with the 2 x 1 flat.
    writeFits(makeImage(3, 1, {1, 2, 3}), dir.file("wide.fit"));

    host.answerOpenFile(std::vector<std::string>{dir.file("l.fit"), dir.file("wide.fit")});
    const BatchOutcome outcome = batchFlatCommand(image, state, settings, host);

    EXPECT_EQ(host.fileDialogs.at(0).title, "Select images(s) to process");
    // The flat {50, 150} has a mean of 100, so the pixels become 1000 * 100 / 50 = 2000 and 1000 *
    // 100 / 150 = 666.67, cut to 666.
    EXPECT_EQ(readFitsPlane(dir.file("l_flat.fit")), (imagefiles::Plane{2000, 666}));
    // A size mismatch is reported and the file is still saved, unchanged.
    EXPECT_EQ(host.messages, std::vector<std::string>{flatSizeText});
    EXPECT_EQ(readFitsPlane(dir.file("wide_flat.fit")), (imagefiles::Plane{1, 2, 3}));
    EXPECT_TRUE(host.logged("Flat processed: " + dir.file("l.fit")));
    EXPECT_TRUE(outcome.imageShown);
    EXPECT_FALSE(outcome.autoContrastRequest);  // "last" with two images left
}

// A flat loaded from m42_flat.fit, then a flat batch of m42.fit.
TEST(FlatBatch, NeverWritesOverTheFlatInUse) {
    nj::test::TempDir dir;
    nj::test::TestHost host;
    CalibrationState state;
    BatchSettings settings;
    settings.imageDirectory = dir.dir();
    imagefiles::WorkingImage image = makeImage(1, 1, {0});
    writeFits(makeImage(2, 1, {50, 150}), dir.file("m42_flat.fit"));
    writeFits(makeImage(2, 1, {1000, 1000}), dir.file("m42.fit"));
    ASSERT_TRUE(loadFlatFile(image, state, dir.file("m42_flat.fit"), host));

    host.answerOpenFile(std::vector<std::string>{dir.file("m42.fit")});
    const BatchOutcome outcome = batchFlatCommand(image, state, settings, host);
    // Loading the flat from a file ties its path to the state, and the output name of m42.fit is
    // that very path.
    EXPECT_EQ(outcome.saved, 0);
    EXPECT_EQ(readFitsPlane(dir.file("m42_flat.fit")), (imagefiles::Plane{50, 150}));
    EXPECT_TRUE(host.logged("Not saved, it would overwrite the dark or flat in use: " +
                            dir.file("m42_flat.fit")));

    // A flat taken from the image protects no file.
    ASSERT_TRUE(useImageAsFlat(image, state, host));
    // The same light is now saved, which writes over m42_flat.fit: once the flat comes from the
    // image, the earlier path no longer blocks the name.
    host.answerOpenFile(std::vector<std::string>{dir.file("m42.fit")});
    EXPECT_EQ(batchFlatCommand(image, state, settings, host).saved, 1);
}

}  // namespace
}  // namespace nj::calibration
