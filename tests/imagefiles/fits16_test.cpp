/*
 * Checks the 16-bit FITS save by the bytes that reach the disk and by the dialogs it raises. Each
 * test builds a tiny image, saves it through the test host and compares the data after the header
 * with big-endian literals. The interactive tests queue dialog answers before the save, covering
 * saturation, scaling and cancelling, while the last one takes the script path with a colour set.
 * Two tests also compare the planes in memory, because limiting the pixels must happen on the way
 * out and not in the image.
 */
#include "imagefiles/fits16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

using test::card;
using test::readAll;

class Fits16Test : public test::FitsTest {
  protected:
    // The data bytes of a 16-bit file after its one-record header.
    std::string data(const std::string& name, std::size_t bytes) {
        // If the file is shorter than the header, substr throws and the test fails instead of
        // comparing an empty string.
        return readAll(file(name)).substr(2880, bytes);
    }
};

TEST_F(Fits16Test, SaturatingWritesTheLimitAndLeavesTheImage) {
    imagefiles::WorkingImage image = test::makeImage(3, 1, [](int x, int) {
        return std::vector<std::int32_t>{40000, -1, -40000}[x];
    });
    image.meta.imageTime = 1709672829;
    image.meta.imageMillis = 7;
    // The dialog is at hand only inside the callback, so its preset is copied out and checked
    // after the save.
    double presetFactor = 0;
    host.answerDialog<SaturateOrScaleDialog>([&](SaturateOrScaleDialog& d) {
        presetFactor = d.scaleFactor;
        EXPECT_FALSE(d.scaleSelected);
        EXPECT_EQ(d.text, "Some pixels are too bright to fit into 16 bits");
        return true;
    });
    host.answerSaveFile(file("out.fit"));

    const Fits16SaveResult result = saveFits16(image, "/images", host);
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.fileName, "out.fit");
    EXPECT_EQ(result.paths, std::vector<std::string>{file("out.fit")});
    EXPECT_EQ(host.dialogCaptions, std::vector<std::string>{"Saturate or scale the image"});
    // The preset brings the brightest pixel exactly to the limit: 40000 * (32767 / 40000) = 32767.
    EXPECT_DOUBLE_EQ(presetFactor, 32767.0 / 40000);
    ASSERT_EQ(host.fileDialogs.size(), 1u);
    const host::FileDialogRequest& request = host.fileDialogs[0];
    EXPECT_EQ(request.title, "Save image to 16-bits FITS file");
    EXPECT_EQ(request.defaultExtension, "fit");
    EXPECT_EQ(request.filter, "Fits Files (*.fit)|*.fit||");
    EXPECT_EQ(request.startDirectory, "/images");
    EXPECT_TRUE(request.promptOverwrite);

    // 32767, then -1 as FF FF, then the low 16 bits of -40000 (0x63C0).
    EXPECT_EQ(data("out.fit", 6), std::string("\x7F\xFF\xFF\xFF\x63\xC0", 6));
    EXPECT_EQ(image.planeRed, (std::vector<std::int32_t>{40000, -1, -40000}));

    const std::string bytes = readAll(file("out.fit"));
    // One header record and one data record: the 6 pixel bytes are padded to 2880.
    EXPECT_EQ(bytes.size(), 5760u);
    std::string header =
        card("SIMPLE  =                    T") + card("BITPIX  =                   16") +
        card("NAXIS   =                    2") + card("NAXIS1  =                    3") +
        card("NAXIS2  =                    1") + card("DATE-OBS= '05/03/24'") +
        card("TIME-OBS= '21:07:09.007'") + card("END");
    // Eight cards come before, so 28 blank ones complete the 36 cards of 80 bytes in a record.
    header.append(28 * 80, ' ');
    EXPECT_EQ(bytes.substr(0, 2880), header);
}

TEST_F(Fits16Test, ScalingRepeatsUntilTheImageFitsAndCancelWritesNothing) {
    const imagefiles::WorkingImage image =
        test::makeImage(2, 1, [](int x, int) { return x == 0 ? 80001 : -3; });
    // A factor that still leaves pixels too bright brings the dialog back.
    host.answerDialog<SaturateOrScaleDialog>([](SaturateOrScaleDialog& d) {
        d.scaleSelected = true;
        d.scaleFactor = 1.0;
        return true;
    });
    host.answerDialog<SaturateOrScaleDialog>([](SaturateOrScaleDialog& d) {
        d.scaleSelected = true;
        d.scaleFactor = 0.25;
        return true;
    });
    host.answerSaveFile(file("scaled.fit"));
    EXPECT_TRUE(saveFits16(image, dir.string(), host).saved);
    EXPECT_EQ(host.dialogCaptions.size(), 2u);
    // 80001 * 0.25 = 20000.25 and -3 * 0.25 = -0.75 both lose their fraction toward zero; 20000 is
    // 0x4E20.
    EXPECT_EQ(data("scaled.fit", 4), std::string("\x4E\x20\x00\x00", 4));  // 20000, 0

    host.answerDialog<SaturateOrScaleDialog>([](SaturateOrScaleDialog&) { return false; });
    EXPECT_FALSE(saveFits16(image, dir.string(), host).saved);
    // Accepting the dialog unchanged means saturation, so this save gets as far as the file
    // dialog, where the empty answer cancels it.
    host.answerDialog<SaturateOrScaleDialog>([](SaturateOrScaleDialog&) { return true; });
    host.answerSaveFile(std::nullopt);
    EXPECT_FALSE(saveFits16(image, dir.string(), host).saved);
    EXPECT_EQ(listing(), std::vector<std::string>{"scaled.fit"});
}

TEST_F(Fits16Test, ScriptSaveSaturatesColourPlanesWithoutDialogs) {
    imagefiles::WorkingImage image = test::makeImage(1, 2, [](int, int y) { return y; });
    image.colourImages = true;
    image.planeGreen = {100000, 5};
    image.planeBlue = {-2, 32767};
    const Fits16SaveResult result = saveFits16Script(image, file("s.fit"), host);
    EXPECT_TRUE(result.saved);
    EXPECT_TRUE(host.dialogCaptions.empty());
    EXPECT_EQ(listing(), (std::vector<std::string>{"s(blu).fit", "s(grn).fit", "s(red).fit"}));
    // Bottom row first.
    EXPECT_EQ(data("s(red).fit", 4), std::string("\x00\x01\x00\x00", 4));
    // The plane holds 100000 in the top row and 5 in the bottom row, so 5 comes first and 100000
    // follows as 0x7FFF.
    EXPECT_EQ(data("s(grn).fit", 4), std::string("\x00\x05\x7F\xFF", 4));
    EXPECT_EQ(data("s(blu).fit", 4), std::string("\x7F\xFF\xFF\xFE", 4));
    EXPECT_EQ(image.planeGreen, (std::vector<std::int32_t>{100000, 5}));
}

}  // namespace
}  // namespace nj::imagefiles
