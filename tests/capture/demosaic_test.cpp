// The raw colour matrix applied by the RAW demosaic: a plain mosaic comes
// out in its colours, the all-zero matrix black, and the reordering buttons
// fit the matrix to a mosaic that starts elsewhere.
#include <gtest/gtest.h>

#include "capture/demosaic.h"
#include "capture/rawmatrix.h"
#include "capture/rawmatrixdialog.h"
#include "common/bundledfiles.h"
#include "tests/support/testhost.h"
#include "tests/support/testimages.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;

constexpr int side = 6;
constexpr int redSite = 200, greenSite = 100, blueSite = 40;

// A mosaic of a flat coloured field as the sensor delivers it, in the
// green plane of a colour image; redX, redY is the red site of each cell.
WorkingImage mosaic(int redX, int redY) {
    Plane raw(side * side);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool onRedRow = y % 2 == redY, onRedColumn = x % 2 == redX;
            raw[y * side + x] = onRedRow && onRedColumn     ? redSite
                                : !onRedRow && !onRedColumn ? blueSite
                                                            : greenSite;
        }
    }
    return test::makeImage(side, side, Plane(side * side, 0), raw, Plane(side * side, 0));
}

// Red at the top left, the two greens averaged, blue at the bottom right.
ColourMatrix plainRggb() {
    ColourMatrix m{};
    m[0][0] = 1;
    m[1][1] = 0.5;
    m[1][2] = 0.5;
    m[2][3] = 1;
    return m;
}

void expectInterior(const WorkingImage& image, int red, int green, int blue) {
    for (int y = 1; y < side - 1; ++y) {
        for (int x = 1; x < side - 1; ++x) {
            const std::size_t i = y * side + x;
            ASSERT_EQ(image.planeRed[i], red) << x << "," << y;
            ASSERT_EQ(image.planeGreen[i], green) << x << "," << y;
            ASSERT_EQ(image.planeBlue[i], blue) << x << "," << y;
        }
    }
}

TEST(Demosaic, PlainMatrixGivesTheFieldsColourEverywhere) {
    WorkingImage image = mosaic(0, 0);
    demosaicRaw(image, plainRggb());
    expectInterior(image, redSite, greenSite, blueSite);
}

// The matrices that come with the program, each loaded as the dialog's
// button loads it from the installed layout (which the build tree has),
// give a flat field its own colour in its own mosaic order.
TEST(Demosaic, EachBundledBayerMatrixGivesTheFieldsColourInItsOrder) {
    const struct {
        const char* order;
        int redX, redY;
    } orders[] = {{"RGGB", 0, 0}, {"GRBG", 1, 0}, {"GBRG", 0, 1}, {"BGGR", 1, 1}};
    static_assert(std::size(orders) == RawMatrixDialog::bayerOrders.size());
    for (const auto& o : orders) {
        SCOPED_TRACE(o.order);
        test::TestHost host;
        RawMatrixDialog dialog;
        ASSERT_TRUE(dialog.loadBayerMatrix(o.order, host))
            << common::bundledFilePath(bayerMatrixFile(o.order));
        EXPECT_TRUE(host.messages.empty());
        WorkingImage image = mosaic(o.redX, o.redY);
        demosaicRaw(image, dialog.cells);
        expectInterior(image, redSite, greenSite, blueSite);
    }
    test::TestHost host;
    RawMatrixDialog dialog;
    EXPECT_FALSE(dialog.loadBayerMatrix("RGBW", host));
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"The file matrices/RGBW.mix could not be opened"});
    EXPECT_EQ(dialog.cells, ColourMatrix{});
}

TEST(Demosaic, AllZeroMatrixGivesBlack) {
    WorkingImage image = mosaic(0, 0);
    demosaicRaw(image, ColourMatrix{});
    expectInterior(image, 0, 0, 0);
}

TEST(Demosaic, SwappedRowsAndColumnsFitAMosaicWithRedAtTheBottomRight) {
    ColourMatrix m = plainRggb();
    swapMosaicRows(m);
    swapMosaicCols(m);
    ColourMatrix expected{};
    expected[0][3] = 1;
    expected[1][1] = 0.5;
    expected[1][2] = 0.5;
    expected[2][0] = 1;
    EXPECT_EQ(m, expected);
    WorkingImage image = mosaic(1, 1);
    demosaicRaw(image, m);
    expectInterior(image, redSite, greenSite, blueSite);
}

}  // namespace
}  // namespace nj::capture
