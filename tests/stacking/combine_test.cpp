/*
 * Runs CombineImages against a scripted host and checks the sum or difference it leaves in the
 * working image. A typical test writes small FITS files with known shifts, queues the answers for
 * dialogs, clicks and keys in the order the run will ask for them, builds a context and makes the
 * call. The context works on the fixture's own members, so a test reads results from the image,
 * the pointer state, the counters and the host's record of logs, messages and dialogs. Expected
 * pixels are computed from the same synthetic plane the files were made from, which allows exact
 * comparison instead of a tolerance.
 */
#include "stacking/combine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "common/textformat.h"
#include "imagefiles/fitsloader.h"
#include "stacking/stackingdialogs.h"
#include "tests/stacking/stackingtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::stacking {
namespace {

using host::PointerAnswer;
using test::fieldHeight;
using test::fieldWidth;

// GoogleTest builds a new fixture for each TEST_F, so counters start at zero and queued answers do
// not leak from one test into the next.
class Combine : public ::testing::Test {
  protected:
    // The callbacks capture this, and the run's effects land in the fixture's members, so the
    // returned context must not outlive the fixture. Counting calls and keeping the last caption
    // lets a test check the notifications without a window.
    CombineContext context() {
        CombineContext c{host, image, alignment, pointer};
        c.forgetDark = [this] { ++darkForgotten; };
        c.imageDirectory = dir.dir();
        c.showImage = [this] { ++shown; };
        c.setCaption = [this](const std::string& text) { caption = text; };
        return c;
    }
    // Writes the base field moved by each offset as s0.fit, s1.fit ...
    std::vector<std::string> series(std::initializer_list<std::pair<int, int>> offsets) {
        std::vector<std::string> paths;
        for (auto [dx, dy] : offsets) {
            // The number comes from the paths gathered so far, so it restarts at s0.fit with each
            // call: a second call in one test would write over the files of the first.
            const std::string path = dir.file("s" + std::to_string(paths.size()) + ".fit");
            test::writeFits(
                test::monoImage(test::movedPlane(base, fieldWidth, fieldHeight, dx, dy)), path);
            paths.push_back(path);
        }
        return paths;
    }
    // Loads through a separate host so that messages or log lines from reading do not mix with
    // those of the run under test, which some tests compare as a whole. A failed load is recorded
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    std::vector<std::int32_t> readBack(const std::string& path) {
        nj::test::TestHost quiet;
        imagefiles::WorkingImage read;
        EXPECT_TRUE(imagefiles::loadFitsImage(read, path, quiet, quiet)) << path;
        return read.planeRed;
    }
    // Works only for planes fieldWidth wide and does no bounds check; an x past the row end would
    // silently read from the next row.
    std::int32_t at(const std::vector<std::int32_t>& plane, int x, int y) {
        return plane[static_cast<std::size_t>(y) * fieldWidth + x];
    }

    nj::test::TempDir dir;
    nj::test::TestHost host;
    imagefiles::WorkingImage image;
    int darkForgotten = 0;
    AlignmentSettings alignment;
    PointerState pointer;
    int shown = 0;
    std::string caption;
    std::vector<std::int32_t> base = test::skyPlane();
};

TEST_F(Combine, FixedSumDoublesTwoEqualImagesAndTheirExposure) {
    const auto paths = series({{0, 0}, {0, 0}});
    host.answerOpenFile(paths);
    host.answerSaveFile(dir.file("sum.fit"));
    auto c = context();
    const CombineOutcome outcome = CombineImages(combineFixed, c);
    ASSERT_TRUE(outcome.summed);
    EXPECT_EQ(outcome.added, 2);
    for (std::size_t i = 0; i < base.size(); ++i) ASSERT_EQ(image.planeRed[i], 2 * base[i]) << i;
    EXPECT_DOUBLE_EQ(image.meta.exposureSeconds, 4.0);
    EXPECT_EQ(readBack(dir.file("sum.fit")), image.planeRed);
    // The complete list is compared, so an extra line or a changed order fails as well as a
    // missing one.
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"Fixed sum", "Added " + paths[0], "Added " + paths[1],
                                        "Sum saved to " + dir.file("sum.fit")}));
    EXPECT_EQ(host.fileDialogs[0].title, "Select images to combine");
    EXPECT_TRUE(host.fileDialogs[0].multipleSelection);
    EXPECT_EQ(host.fileDialogs[1].title, "Save image (sum of 2) to FITS");
    EXPECT_EQ(caption, "Summed image ");
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_TRUE(image.darkRed.empty());  // the sum moved into the image
    EXPECT_GT(darkForgotten, 0);         // the dark planes held the sum
}

TEST_F(Combine, AutoSumOfMovedImagesLinesThemUpOnTheMiddleOne) {
    // The middle file (index 1) is the reference; the others lie (-3, -2)
    // and (-5, -3) away from it.
    const auto paths = series({{0, 0}, {3, 2}, {-2, -1}});
    // Set before the run starts, because CombineImages reads the correlation window from these
    // settings.
    alignment.corrHalfWidth = 30;
    alignment.corrHalfHeight = 30;
    host.answerOpenFile(paths);
    // One click serves the three files here, whereas the manual sum takes one for each file.
    host.queueClick(80, 60);
    // No file name is given, as when the save dialog is cancelled. The sum still counts as made
    // and stays in the image; only savedPath remains empty.
    host.answerSaveFile(std::nullopt);
    auto c = context();
    const CombineOutcome outcome = CombineImages(combineAuto, c);
    ASSERT_TRUE(outcome.summed);
    EXPECT_FALSE(outcome.savedPath);
    const std::vector<std::int32_t> reference =
        test::movedPlane(base, fieldWidth, fieldHeight, 3, 2);
    // Wherever all three contribute, the sum is three times the reference.
    for (int y = 2 + 1 + 1; y < fieldHeight - 3; ++y)
        for (int x = 3 + 2 + 1; x < fieldWidth - 5; ++x)
            ASSERT_EQ(at(image.planeRed, x, y), 3 * at(reference, x, y)) << x << "," << y;
    // After the run the wait cursor and the pointer mode must be back at rest, or the host would
    // be left waiting for a click.
    EXPECT_TRUE(host.logged("Auto sum"));
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_EQ(pointer.interactionMode, host::modeIdle);
}

// Pins the direction of the shift and the treatment of the uncovered border. Sum pixel (0, 0) is
// base (0, 0) plus moved (3, 2), while the last 3 columns and last 2 rows hold the reference
// alone, with nothing added or wrapped round.
TEST_F(Combine, AContentThreeRightAndTwoDownMissesTheRightColumnsAndBottomRows) {
    // File 1 is the reference (middle of two); file 0's content lies 3 pixels
    // right and 2 rows down of it: its pixel (x, y) lands at (x - 3, y - 2).
    const auto paths = series({{3, 2}, {0, 0}});
    alignment.corrHalfWidth = 30;
    alignment.corrHalfHeight = 30;
    host.answerOpenFile(paths);
    host.queueClick(80, 60);
    host.answerSaveFile(std::nullopt);
    auto c = context();
    ASSERT_TRUE(CombineImages(combineAuto, c).summed);
    const std::vector<std::int32_t> moved = test::movedPlane(base, fieldWidth, fieldHeight, 3, 2);
    for (int y = 0; y < fieldHeight; ++y) {
        for (int x = 0; x < fieldWidth; ++x) {
            // Decided before the lookup, since x + 3 in the last three columns would run into the
            // next row of the plane.
            const bool covered = x < fieldWidth - 3 && y < fieldHeight - 2;
            const std::int32_t fromMoved = covered ? at(moved, x + 3, y + 2) : 0;
            ASSERT_EQ(at(image.planeRed, x, y), at(base, x, y) + fromMoved) << x << "," << y;
        }
    }
}

TEST_F(Combine, ManualSumAddsOnTheClickedStar) {
    const auto paths = series({{0, 0}, {2, -3}});
    const auto [sx, sy] = test::brightest(base, fieldWidth);
    host.answerOpenFile(paths);
    // Each click must hit the same star in its own file. The second file was moved by (2, -3), so
    // its star sits at (sx + 2, sy - 3).
    host.queueClick(sx, sy);
    host.queueClick(sx + 2, sy - 3);
    host.answerSaveFile(std::nullopt);
    auto c = context();
    ASSERT_TRUE(CombineImages(combineManual, c).summed);
    // The mean position is (sx + 1, sy - 2) (sy - 1.5 truncated toward zero):
    // the star's peak adds up there.
    const int meanY = (2 * sy - 3) / 2;
    // For sy = 40 the rows are 40 and 37, and 77 / 2 gives 38. The first file then moves by (1,
    // -2) and the second by (-1, 1), so both peaks meet on one pixel although the vertical shifts
    // differ in size.
    EXPECT_EQ(at(image.planeRed, sx + 1, meanY), 2 * at(base, sx, sy));
    EXPECT_TRUE(host.logged("Manual sum"));
    EXPECT_EQ(host.fileDialogs[0].title, "Select files to combine manually");
    EXPECT_FALSE(host.combiningInProgress);
}

// The three files are identical, so a rejected image that slipped in would show as three times the
// base. The save title must count the accepted images, not the selected ones.
TEST_F(Combine, SelectiveSumLeavesOutTheRejectedImage) {
    const auto paths = series({{0, 0}, {0, 0}, {0, 0}});
    alignment.corrHalfWidth = 30;
    alignment.corrHalfHeight = 30;
    host.answerOpenFile(paths);
    host.queueClick(80, 60);
    // One key answer is used up per file, in file order, so the reject falls on the second file.
    host.queueKey(PointerAnswer::accept);
    host.queueKey(PointerAnswer::reject);
    host.queueKey(PointerAnswer::accept);
    host.answerSaveFile(std::nullopt);
    auto c = context();
    const CombineOutcome outcome = CombineImages(combineSelective, c);
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(image.planeRed[5000], 2 * base[5000]);
    EXPECT_EQ(host.fileDialogs.back().title, "Save image (sum of 2) to FITS");
    EXPECT_TRUE(host.logged("Selected auto sum"));
    EXPECT_FALSE(host.logged("Added " + paths[1]));
}

TEST_F(Combine, NothingIncludedEndsWithoutASaveDialog) {
    const auto paths = series({{0, 0}, {0, 0}});
    host.answerOpenFile(paths);
    // A click at row fieldHeight + 2 lies below the image and leaves that file out. Two are
    // queued, one per file, so nothing remains to be summed.
    host.queueClick(10, fieldHeight + 2);
    host.queueClick(10, fieldHeight + 2);
    auto c = context();
    const CombineOutcome outcome = CombineImages(combineManual, c);
    EXPECT_FALSE(outcome.summed);
    EXPECT_EQ(host.fileDialogs.size(), 1u);  // only the open dialog
}

// The two factors entered in the dialog and the single value the whole result must then have.
struct DifferenceCase {
    double first, second;
    std::int32_t expected;  // every pixel
};

TEST_F(Combine, DifferenceOfAnImageWithItselfIsZero) {
    const auto paths = series({{0, 0}});
    // The second case shows that negative results are held at zero: a pixel of 100 gives 100 - 200
    // = -100 and comes out as 0.
    for (const DifferenceCase& d : {DifferenceCase{1.0, -1.0, 0}, DifferenceCase{1.0, -2.0, 0}}) {
        // The same path given twice counts as the two images a difference needs.
        host.answerOpenFile(std::vector<std::string>{paths[0], paths[0]});
        host.answerDialog<DifferenceFactorsDialog>([&](DifferenceFactorsDialog& dialog) {
            EXPECT_EQ(dialog.firstName, "s0.fit");
            EXPECT_DOUBLE_EQ(dialog.firstFactor, 1.0);
            EXPECT_DOUBLE_EQ(dialog.secondFactor, -1.0);
            dialog.firstFactor = d.first;
            dialog.secondFactor = d.second;
            return true;
        });
        host.answerSaveFile(std::nullopt);
        auto c = context();
        ASSERT_TRUE(CombineImages(combineDifference, c).summed);
        for (std::int32_t v : image.planeRed) ASSERT_EQ(v, d.expected);
    }
    EXPECT_EQ(host.fileDialogs[0].title, "Select two files to subtract");
}

// The product with 2.5 is cut to a whole number: a pixel of 101 gives 252.5, taken as 252, minus
// 101 is 151. The factors keep the result from going below zero, so the clamp plays no part here.
TEST_F(Combine, DifferenceScalesByTheFactors) {
    const auto paths = series({{0, 0}, {0, 0}});
    host.answerOpenFile(paths);
    host.answerDialog<DifferenceFactorsDialog>([](DifferenceFactorsDialog& dialog) {
        dialog.firstFactor = 2.5;
        dialog.secondFactor = -1.0;
        return true;
    });
    host.answerSaveFile(std::nullopt);
    auto c = context();
    ASSERT_TRUE(CombineImages(combineDifference, c).summed);
    for (std::size_t i = 0; i < base.size(); ++i)
        ASSERT_EQ(image.planeRed[i], static_cast<std::int32_t>(base[i] * 2.5) - base[i]);
}

TEST_F(Combine, DifferenceNeedsTwoImages) {
    const auto paths = series({{0, 0}, {0, 0}, {0, 0}});
    // Neither the factor dialog nor the save dialog gets an answer, since the wrong number of
    // files has to end the run before either is needed.
    host.answerOpenFile(paths);
    auto c = context();
    EXPECT_FALSE(CombineImages(combineDifference, c).summed);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Subtraction requires two images"}));
}

// One file that does not match refuses the whole selection, unlike a file that fails while its
// pixels are being read, which is merely skipped.
TEST_F(Combine, FilesOfDifferentSizesAreRefusedWithTheirCode) {
    auto paths = series({{0, 0}});
    test::writeFits(test::monoImage(std::vector<std::int32_t>(50 * 40, 7), 50, 40),
                    dir.file("small.fit"));
    paths.push_back(dir.file("small.fit"));
    host.answerOpenFile(paths);
    auto c = context();
    EXPECT_FALSE(CombineImages(combineFixed, c).summed);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"One or more selected files are not compatible (code 7)"}));
}

// FITS files are laid out in blocks of 2880 bytes, so the cut keeps the first block and 100 bytes
// after it. The failure therefore appears only when the pixels are read, after the selection was
// accepted, and the run must go on with the other two files.
TEST_F(Combine, ADamagedFileIsReportedAndTheRestAdded) {
    auto paths = series({{0, 0}, {0, 0}, {0, 0}});
    // Cut the middle file short: its header still passes the check.
    std::filesystem::resize_file(paths[1], 2880 + 100);
    host.answerOpenFile(paths);
    host.answerSaveFile(std::nullopt);
    auto c = context();
    const CombineOutcome outcome = CombineImages(combineFixed, c);
    EXPECT_EQ(outcome.added, 2);
    EXPECT_EQ(image.planeRed[100], 2 * base[100]);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("Error reading fits file"), std::string::npos);
    EXPECT_TRUE(host.logged(notAddedLine + paths[1]));
    EXPECT_EQ(host.fileDialogs.back().title, "Save image (sum of 2) to FITS");
}

// Adding 2000000000 twice gives 4000000000, above the 32-bit maximum of 2147483647, so the pixel
// stops at the limit instead of wrapping to a negative value; the negative pixel stops at the
// minimum likewise. The other two pixels add normally, which leaves a saturated count of 2.
TEST_F(Combine, SumsHoldAtTheThirtyTwoBitLimit) {
    const std::int32_t big = 2000000000;
    for (int i = 0; i < 2; ++i)
        test::writeFits(test::monoImage({big, -big, 5, 0}, 2, 2),
                        dir.file("b" + std::to_string(i) + ".fit"));
    host.answerOpenFile(std::vector<std::string>{dir.file("b0.fit"), dir.file("b1.fit")});
    host.answerSaveFile(std::nullopt);
    auto c = context();
    const CombineOutcome outcome = CombineImages(combineFixed, c);
    EXPECT_EQ(image.planeRed,
              (std::vector<std::int32_t>{std::numeric_limits<std::int32_t>::max(),
                                         std::numeric_limits<std::int32_t>::min(), 10, 0}));
    EXPECT_EQ(outcome.saturated, 2u);
    EXPECT_TRUE(host.logged(common::format(saturatedLine, std::size_t{2})));
}

TEST_F(Combine, TheSumIsNeverWrittenOverAnInput) {
    const auto paths = series({{0, 0}, {0, 0}});
    const auto before = readBack(paths[0]);
    host.answerOpenFile(paths);
    // The extra "/./" makes the text differ from the input's path while naming the same file, so a
    // plain string comparison would not notice the clash. The refusal affects only the saving: the
    // outcome still reports a sum.
    host.answerSaveFile(dir.path().string() + "/./s0.fit");
    auto c = context();
    const CombineOutcome outcome = CombineImages(combineFixed, c);
    EXPECT_TRUE(outcome.summed);
    EXPECT_FALSE(outcome.savedPath);
    EXPECT_EQ(readBack(paths[0]), before);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("would overwrite"), std::string::npos);
}

TEST_F(Combine, ColourWorkTakesEachSetByItsRedFile) {
    image.colourImages = true;
    imagefiles::WorkingImage colour = nj::test::makeImage(2, 1, {1, 2}, {10, 20}, {100, 200});
    colour.meta.exposureSeconds = 1;
    test::writeFits(colour, dir.file("c.fit"));  // c(red).fit, c(grn).fit, c(blu).fit
    // The red file is deliberately not first. The three names form one set, so the count must be 1
    // and the planes must equal the set itself; taking each file as an image of its own would give
    // 3.
    host.answerOpenFile(std::vector<std::string>{dir.file("c(grn).fit"), dir.file("c(red).fit"),
                                                 dir.file("c(blu).fit")});
    host.answerSaveFile(std::nullopt);
    auto c = context();
    const CombineOutcome outcome = CombineImages(combineFixed, c);
    EXPECT_EQ(outcome.added, 1);
    EXPECT_EQ(image.planeGreen, (std::vector<std::int32_t>{10, 20}));
    EXPECT_EQ(image.planeBlue, (std::vector<std::int32_t>{100, 200}));
    EXPECT_EQ(host.fileDialogs[0].title, "Select colour images to combine");
    EXPECT_EQ(host.fileDialogs[0].filter, "Fits Files red separation (*(red).fit)|*(red).fit||");
}

TEST_F(Combine, CancelledFileDialogChangesNothing) {
    // Filled beforehand so that a run which cleared or replaced the image before asking for files
    // would be noticed.
    image = test::monoImage(base);
    host.answerOpenFile(std::nullopt);
    auto c = context();
    EXPECT_FALSE(CombineImages(combineAuto, c).summed);
    EXPECT_EQ(image.planeRed, base);
}

}  // namespace
}  // namespace nj::stacking
