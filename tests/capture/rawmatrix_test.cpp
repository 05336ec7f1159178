// The raw colour matrix: the mosaic swaps, its text and file forms, and the
// dialog's buttons.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture/rawmatrix.h"
#include "capture/rawmatrixdialog.h"
#include "capture/rawmatrixfile.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;
using namespace nj::common;

namespace fs = std::filesystem;

// A red/green/green/blue mosaic with red at the top left.
ColourMatrix rggbMatrix() {
    // Each row makes one output colour. Columns 0 to 3 weight the sites of the 2x2 cell in the
    // order top left, top right, bottom left, bottom right, and column 4 is a constant.
    ColourMatrix m{};
    m[red][0] = 1;
    m[green][1] = 0.5;
    m[green][2] = 0.5;
    m[blue][3] = 1;
    m[red][4] = 7;  // the constant never moves
    return m;
}

// Swapping rows exchanges sites 0 with 2 and 1 with 3, and swapping columns exchanges 0 with 1 and
// 2 with 3. Red, which starts at site 0, therefore goes to 2 and then to 3 when both are applied.
TEST(RawMatrixTest, SwapsMoveTheMosaicSites) {
    const struct {
        const char* name;
        std::function<void(ColourMatrix&)> swap;
        int redSite, greenSiteA, greenSiteB, blueSite;
    } cases[] = {
        {"rows", swapMosaicRows, 2, 3, 0, 1},
        {"cols", swapMosaicCols, 1, 0, 3, 2},
        {"rows then cols",
         [](ColourMatrix& m) {
             swapMosaicRows(m);
             swapMosaicCols(m);
         },
         3, 1, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColourMatrix expected{};
        expected[red][c.redSite] = 1;
        expected[green][c.greenSiteA] = 0.5;
        expected[green][c.greenSiteB] = 0.5;
        expected[blue][c.blueSite] = 1;
        expected[red][4] = 7;
        ColourMatrix m = rggbMatrix();
        c.swap(m);
        EXPECT_EQ(m, expected);
    }

    RawMatrixDialog dialog;
    dialog.cells = rggbMatrix();
    // Each swap undoes itself, so pressing a button twice must give back the starting matrix
    // exactly.
    dialog.swapRows();
    dialog.swapRows();
    EXPECT_EQ(dialog.cells, rggbMatrix());
    dialog.swapCols();
    dialog.swapCols();
    EXPECT_EQ(dialog.cells, rggbMatrix());
}

TEST(RawMatrixTest, TextHasFifteenLinesOfSixDecimals) {
    ColourMatrix m{};
    m[red][0] = 1;
    m[green][4] = -0.25;
    m[blue][3] = 1234.5678915;
    const std::string text = rawMatrixText(m);
    EXPECT_EQ(text,
              "1.000000\n0.000000\n0.000000\n0.000000\n0.000000\n"
              "0.000000\n0.000000\n0.000000\n0.000000\n-0.250000\n"
              "0.000000\n0.000000\n0.000000\n1234.567892\n0.000000\n");
}

TEST(RawMatrixTest, LinesThatDoNotParseKeepTheirCoefficient) {
    ColourMatrix m{};
    for (auto& row : m) row.fill(9);
    // Every line uses up its place even when it is not a number, so later values do not slide
    // forward. The 9s mark what was kept: "abc" and the empty line leave red 2 and 3, while "nan"
    // and "inf" are refused and leave green 0 and 1. Leading blanks, a plus sign, trailing text
    // and a carriage return do no harm.
    parseRawMatrixText("1.5\n  +2\nabc\n\n-4e1 trailing\r\nnan\ninf\n8\r\n", m);
    EXPECT_EQ(m[red], (std::array<double, 5>{1.5, 2, 9, 9, -40}));
    EXPECT_EQ(m[green], (std::array<double, 5>{9, 9, 8, 9, 9}));
    EXPECT_EQ(m[blue], (std::array<double, 5>{9, 9, 9, 9, 9}));

    // Lines past the fifteenth are ignored.
    ColourMatrix all{};
    // Fifteen line breaks make fifteen empty lines, so the 5 stands on the sixteenth.
    parseRawMatrixText(std::string(15, '\n') + "5\n", all);
    EXPECT_EQ(all, ColourMatrix{});
}

TEST(RawMatrixTest, FileRoundTripKeepsSixDecimals) {
    test::TempDir dir;
    ColourMatrix m{};
    // The values run from -0.8765433 in steps of seven decimals, so writing six really loses
    // digits and both signs are covered. The allowed error of 0.5e-6 is half a unit of the last
    // decimal written.
    double v = -1.0;
    for (auto& row : m)
        for (double& x : row) x = (v += 0.1234567);
    const std::string path = dir.file("camera.mix");
    ASSERT_TRUE(writeRawMatrixFile(path, m));
    ColourMatrix back{};
    ASSERT_TRUE(readRawMatrixFile(path, back));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) EXPECT_NEAR(back[r][c], m[r][c], 0.5e-6) << r << "," << c;
    // No temporary stays behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    ColourMatrix untouched = rggbMatrix();
    // A failed read must leave the caller's matrix as it was, and a write into a missing directory
    // fails instead of creating it.
    EXPECT_FALSE(readRawMatrixFile(dir.file("missing.mix"), untouched));
    EXPECT_EQ(untouched, rggbMatrix());
    EXPECT_FALSE(writeRawMatrixFile(dir.file("no/such/dir/x.mix"), m));
}

TEST(RawMatrixTest, DialogButtonsUseTheMixFileDialogs) {
    test::TempDir dir;
    test::TestHost host;
    RawMatrixDialog dialog;
    dialog.cells = rggbMatrix();
    const std::string path = dir.file("rggb.mix");

    host.answerSaveFile(path);
    EXPECT_TRUE(dialog.saveToFile(host));
    // Cleared so that the match after loading can come from nowhere but the file.
    dialog.cells = ColourMatrix{};
    host.answerOpenFile(std::vector<std::string>{path});
    EXPECT_TRUE(dialog.loadFromFile(host));
    EXPECT_EQ(dialog.cells, rggbMatrix());

    ASSERT_EQ(host.fileDialogs.size(), 2u);
    for (const host::FileDialogRequest& r : host.fileDialogs) {
        EXPECT_EQ(r.filter, "RAW Matrix Files (*.mix)|*.mix||");
        EXPECT_EQ(r.defaultExtension, "mix");
        EXPECT_EQ(r.initialName, "*.mix");
    }
    EXPECT_TRUE(host.fileDialogs[0].promptOverwrite);
    EXPECT_TRUE(host.fileDialogs[1].fileMustExist);
    EXPECT_TRUE(host.messages.empty());

    // Cancelled dialogs change nothing; failures are reported.
    host.answerOpenFile(std::nullopt);
    EXPECT_FALSE(dialog.loadFromFile(host));
    host.answerSaveFile(std::nullopt);
    EXPECT_FALSE(dialog.saveToFile(host));
    EXPECT_TRUE(host.messages.empty());

    const std::string missing = dir.file("gone.mix");
    host.answerOpenFile(std::vector<std::string>{missing});
    EXPECT_FALSE(dialog.loadFromFile(host));
    // The failed load keeps the cells the user had, and each failure adds one message of its own,
    // while cancelling adds none.
    EXPECT_EQ(dialog.cells, rggbMatrix());
    host.answerSaveFile(dir.file("no/such/dir/x.mix"));
    EXPECT_FALSE(dialog.saveToFile(host));
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"The file " + missing + " could not be opened",
                                        "There was an error writing the file"}));
}

TEST(RawMatrixTest, FailedSaveLeavesTheOldFile) {
    test::TempDir dir;
    const std::string path = dir.file("keep.mix");
    ASSERT_TRUE(writeRawMatrixFile(path, rggbMatrix()));
    {
        // The text is fifteen lines of at least nine bytes, 135 or more, so a limit of 16 bytes
        // stops the write part-way. The block ends the limit before the file is read back.
        test::FileSizeLimit full(16);  // the disk fills half-way
        // If the limit were not in force the write would succeed and the test would say nothing
        // about a full disk.
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(writeRawMatrixFile(path, ColourMatrix{}));
    }
    ColourMatrix back{};
    ASSERT_TRUE(readRawMatrixFile(path, back));
    EXPECT_EQ(back, rggbMatrix());
    // One directory entry means that the half-written data was removed as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A link planted where a temporary could go never redirects the matrix, and
// a private file stays private.
TEST(RawMatrixTest, SaveFollowsNoPlantedLinkAndKeepsTheMode) {
    test::TempDir dir;
    const std::string path = dir.file("camera.mix");
    const std::string victim = dir.file("victim.txt");
    std::ofstream(victim) << "kept";
    // Writing through this link would overwrite the four bytes of "kept", so the victim's size
    // shows whether it was followed.
    fs::create_symlink(victim, path + ".part");
    ASSERT_TRUE(writeRawMatrixFile(path, rggbMatrix()));
    EXPECT_EQ(fs::file_size(victim), 4u);

    // The mode is narrowed on the existing file and must survive the next save, even if that save
    // puts a new file in its place.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(writeRawMatrixFile(path, ColourMatrix{}));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace nj::capture
