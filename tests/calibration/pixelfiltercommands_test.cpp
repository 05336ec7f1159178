/*
 * Runs the noise and cold pixel filters over batches of FITS files and checks the files, log,
 * titles and image they leave behind. The TestHost stands in for the user: an answer is queued for
 * the file dialog, the command reads and filters each chosen file, and the result goes to a new
 * name made by a suffix before the extension. The last file read ends up in the image, which is
 * shown only if it makes a complete picture. The cold pixel options come from a dialog of their
 * own.
 */
#include "calibration/pixelfiltercommands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "calibration/pixelfilterdialogs.h"
#include "tests/calibration/calibrationtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::calibration {
namespace {

using test::makeImage;
using test::readFitsPlane;
using test::writeFits;

// 3 x 3 images: a hot and a cold centre among 500s.
const imagefiles::Plane hotCentre{500, 500, 500, 500, 90000, 500, 500, 500, 500};
// Round brackets matter: they make nine pixels of 500, while braces would make a plane of the two
// values 9 and 500.
const imagefiles::Plane flat500(9, 500);

class PixelFilterBatch : public ::testing::Test {
  protected:
    // The chosen directory must reach the file dialog as its start directory, and the contrast
    // mode is what the autoContrastRequest check relies on.
    void SetUp() override {
        settings.imageDirectory = dir.dir();
        settings.autoContrastMode = common::AutoContrastMode::all;
    }
    // The plane must hold width x height values, so a size other than 3 x 3 has to be passed along
    // with its plane.
    void writeMono(const std::string& name, const imagefiles::Plane& plane, int width = 3,
                   int height = 3) {
        writeFits(makeImage(width, height, plane), dir.file(name));
    }
    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image = makeImage(1, 1, {0});
    CalibrationState state;
    BatchSettings settings;
};

TEST_F(PixelFilterBatch, NoiseFilterWritesEachFileUnderItsNoiseNameAndShowsTheLast) {
    writeMono("a.fit", hotCentre);
    // The second file differs from the first in size and extension. That shows the image and
    // window follow the last file, 5 x 4, and that each output keeps the extension of its own
    // input.
    imagefiles::Plane planeB(20, 7);
    planeB[6] = -900;  // (1, 1)
    writeMono("b.fts", planeB, 5, 4);
    host.answerOpenFile(std::vector<std::string>{dir.file("a.fit"), dir.file("b.fts")});
    const BatchOutcome outcome = noiseFilterCommand(image, state, settings, host);

    EXPECT_EQ(readFitsPlane(dir.file("a_noise.fit")), flat500);
    imagefiles::Plane expectedB(20, 7);
    EXPECT_EQ(readFitsPlane(dir.file("b_noise.fts")), expectedB);
    EXPECT_EQ(readFitsPlane(dir.file("a.fit")), hotCentre) << "the input stays";
    EXPECT_EQ(outcome.saved, 2);
    EXPECT_TRUE(outcome.imageShown);
    EXPECT_TRUE(outcome.autoContrastRequest);
    EXPECT_TRUE(image.meta.imageValid);
    EXPECT_EQ(image.imageWidth, 5);
    EXPECT_EQ(image.planeRed, expectedB);
    EXPECT_EQ(host.windowFits, (std::vector<std::pair<int, int>>{{5, 4}}));
    EXPECT_EQ(host.redraws, (std::vector<int>{host::redrawFull}));
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"Noise filter applied to :",
                                                       dir.file("a.fit"), dir.file("b.fts")}));
    EXPECT_EQ(host.titles,
              (std::vector<std::string>{"Processing image 1 of 2", "Processing image 2 of 2",
                                        normalWindowTitle}));
    EXPECT_EQ(host.waitCursorDepth, 0);

    const host::FileDialogRequest& request = host.fileDialogs.at(0);
    EXPECT_EQ(request.title, "Select all images to process");
    EXPECT_EQ(request.filter, "Fits Files (*.fit;*.fts)|*.fit;*.fts||");
    EXPECT_EQ(request.defaultExtension, "fts");
    EXPECT_TRUE(request.multipleSelection);
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_EQ(request.startDirectory, dir.dir());
}

TEST_F(PixelFilterBatch, CancelChangesNothing) {
    // A cancelled dialog must leave the image valid and its pixels in place, so a command may not
    // clear them until files have been chosen.
    host.answerOpenFile(std::nullopt);
    image.planeRed = {42};
    const BatchOutcome outcome = noiseFilterCommand(image, state, settings, host);
    EXPECT_EQ(outcome.processed + outcome.skipped, 0);
    EXPECT_TRUE(image.meta.imageValid);
    EXPECT_EQ(image.planeRed, (imagefiles::Plane{42}));
    EXPECT_TRUE(host.logLines.empty());
    EXPECT_TRUE(host.redraws.empty());

    host.answerOpenFile(std::nullopt);
    coldPixelsCommand(image, state, {}, settings, host);
    EXPECT_TRUE(host.titles.empty());
    EXPECT_TRUE(image.meta.imageValid);
}

// The outputs of one input can be the name of another input, of the dark in
// use, or have no single dot to put the suffix in front of: none is written.
TEST_F(PixelFilterBatch, NeverWritesOverAnInputOrACalibrationFile) {
    writeMono("x_cold.fit", flat500);
    writeMono("x.fit", imagefiles::Plane{500, 500, 500, 500, 0, 500, 500, 500, 500}, 3, 3);
    writeMono("m42.fit", flat500);
    writeMono("m42_cold.fit", flat500);  // the dark in use
    writeMono("night.m42.fit", flat500);
    state.darkPresent = true;
    state.darkFile = dir.file("m42_cold.fit");
    // Traced in order: x_cold.fit goes to x_cold_cold.fit and is saved. x.fit would go to
    // x_cold.fit, itself selected; m42.fit would go to m42_cold.fit, the dark; night.m42.fit has
    // two dots. These three are refused, though they still count as processed.
    host.answerOpenFile(std::vector<std::string>{dir.file("x_cold.fit"), dir.file("x.fit"),
                                                 dir.file("m42.fit"), dir.file("night.m42.fit")});
    const BatchOutcome outcome = coldPixelsCommand(image, state, {}, settings, host);

    EXPECT_EQ(outcome.processed, 4);
    EXPECT_EQ(outcome.saved, 1);  // x_cold_cold.fit
    EXPECT_EQ(readFitsPlane(dir.file("x_cold.fit")), flat500);
    EXPECT_TRUE(std::filesystem::exists(dir.file("x_cold_cold.fit")));
    EXPECT_EQ(readFitsPlane(dir.file("m42_cold.fit")), flat500);
    EXPECT_TRUE(
        host.logged("Not saved, it would overwrite a selected file: " + dir.file("x_cold.fit")));
    EXPECT_TRUE(host.logged("Not saved, it would overwrite the dark or flat in use: " +
                            dir.file("m42_cold.fit")));
    EXPECT_TRUE(
        host.logged("Not saved, more than one dot in the file name: " + dir.file("night.m42.fit")));
    // The cold pixel command ends on this title, whereas the noise filter puts the normal window
    // title back.
    EXPECT_EQ(host.lastTitle(), "Processing complete");
    EXPECT_EQ(host.fileDialogs.at(0).title, "Select all images to convert");
    EXPECT_EQ(host.logLines.front(), "Cold pixel filter applied to :");
}

// In a 5 x 5 image only the centre is at least 2 from every edge.
TEST_F(PixelFilterBatch, ColdPixelsUseTheChosenOptions) {
    // Index 12 is the centre (2, 2) and index 7 the pixel just above it. The centre's eight
    // neighbours are seven times 300 and once 900, so their average would be 375; getting 900
    // shows that the peak option was used. The 900 itself lies one row from the edge and stays.
    imagefiles::Plane plane(25, 300);
    plane[12] = 20;
    plane[7] = 900;
    writeMono("c.fit", plane, 5, 5);
    host.answerOpenFile(std::vector<std::string>{dir.file("c.fit")});
    const BatchOutcome outcome =
        coldPixelsCommand(image, state, {0, coldReplacePeak, 0.1f}, settings, host);
    imagefiles::Plane expected = plane;
    expected[12] = 900;
    EXPECT_EQ(readFitsPlane(dir.file("c_cold.fit")), expected);
    EXPECT_EQ(image.planeRed, expected);
    EXPECT_TRUE(image.meta.imageValid);
    EXPECT_TRUE(outcome.imageShown);
    EXPECT_EQ(host.redraws, (std::vector<int>{host::redrawFull}));
}

// Colour sets are not filtered as sets: each chosen file is read and
// written as a single file, and the image no longer makes a colour picture.
TEST_F(PixelFilterBatch, InColourModeEachFileIsFilteredAloneAndTheImageIsLeftInvalid) {
    writeMono("m42(red).fit", hotCentre);
    // The batch reads its files one at a time, yet the colour mode must still be on afterwards.
    // With one plane loaded in that mode the image stays invalid, so no window is fitted.
    image.colourImages = true;
    host.answerOpenFile(std::vector<std::string>{dir.file("m42(red).fit")});
    const BatchOutcome outcome = noiseFilterCommand(image, state, settings, host);
    EXPECT_EQ(readFitsPlane(dir.file("m42(red)_noise.fit")), flat500);
    EXPECT_EQ(outcome.saved, 1);
    EXPECT_TRUE(image.colourImages);
    EXPECT_FALSE(image.meta.imageValid);
    EXPECT_FALSE(outcome.imageShown);
    EXPECT_TRUE(host.windowFits.empty());
    // GoogleTest evaluates the streamed text only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();

    host.answerOpenFile(std::vector<std::string>{dir.file("m42(red).fit")});
    coldPixelsCommand(image, state, {}, settings, host);
    EXPECT_TRUE(image.colourImages);
    EXPECT_FALSE(image.meta.imageValid);
}

TEST_F(PixelFilterBatch, ALastFileThatCannotBeReadLeavesNoImage) {
    writeMono("a.fit", hotCentre);
    // A directory with a FITS name exists but cannot be read as a file. Because it comes last, the
    // image is left invalid even though a.fit was filtered and saved before it.
    std::filesystem::create_directory(dir.file("b.fit"));
    host.answerOpenFile(std::vector<std::string>{dir.file("a.fit"), dir.file("b.fit")});
    const BatchOutcome outcome = noiseFilterCommand(image, state, settings, host);
    EXPECT_EQ(outcome.saved, 1);
    EXPECT_EQ(outcome.skipped, 1);
    EXPECT_FALSE(image.meta.imageValid);
    EXPECT_FALSE(outcome.imageShown);
    EXPECT_TRUE(host.windowFits.empty());
}

TEST(ColdPixelSetup, ShowsTheOptionsAndKeepsAndLogsWhatWasChosen) {
    nj::test::TestHost host;
    ColdPixelOptions options;
    // The callback plays the user: it sees the dialog filled from the current options, edits it,
    // and returns true to accept or false to cancel.
    host.answerDialog<ColdPixelDialog>([](ColdPixelDialog& d) {
        EXPECT_EQ(d.caption(), "Cold pixel replacement");
        EXPECT_EQ(d.detectRange, 1);
        EXPECT_EQ(d.replaceWith, 1);
        // The option is a float and the dialog field is wider, so it holds about 0.1000000015;
        // narrowing it again makes the comparison with 0.1f fair.
        EXPECT_FLOAT_EQ(static_cast<float>(d.threshold), 0.1f);
        d.detectRange = 0;
        d.replaceWith = 2;
        d.threshold = 0.25;
        return true;
    });
    coldPixelSetupCommand(options, host);
    EXPECT_EQ(options.detectRange, 0);
    EXPECT_EQ(options.replaceWith, coldReplacePeak);
    EXPECT_FLOAT_EQ(options.threshold, 0.25f);
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"Cold pixel setup : Det[0] Rep[2] Thr[0.250000]"}));

    // The edit is made and then cancelled, so the options must be copied back, and the log line
    // written, only after the dialog was accepted.
    host.answerDialog<ColdPixelDialog>([](ColdPixelDialog& d) {
        d.replaceWith = 0;
        return false;
    });
    coldPixelSetupCommand(options, host);
    EXPECT_EQ(options.replaceWith, coldReplacePeak);
    EXPECT_EQ(host.logLines.size(), 1u);
}

}  // namespace
}  // namespace nj::calibration
