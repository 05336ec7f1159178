/*
 * Loads images through the step above the plain reader, which gathers the three files of a colour
 * set. The fixture writes small two-row files whose constant pixel value tells which file ended up
 * in which plane. The tests cover a complete set, a name that belongs to no set, and sets that
 * lack a member or differ in size.
 */
#include "imagefiles/fitsloader.h"

#include <gtest/gtest.h>

#include "imagefiles/fitswriter.h"
#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

class FitsLoaderTest : public test::FitsTest {
  protected:
    void write(const std::string& name, int width, std::int32_t value, double exposure) {
        const std::vector<std::int32_t> pixels(static_cast<std::size_t>(width) * 2, value);
        FitsHeaderInfo info;
        info.meta.exposureSeconds = exposure;
        ASSERT_EQ(writeFits32(pixels.data(), width, 2, file(name), info, host),
                  FitsWriteResult::Written);
    }
    bool load(const std::string& name) { return loadFitsImage(image, file(name), host, host); }
    imagefiles::WorkingImage image;
};

TEST_F(FitsLoaderTest, ColourSetIsLoadedFromAnyMember) {
    write("photo(red).fit", 3, 1, 10);
    write("photo(grn).fit", 3, 2, 20);
    write("photo(blu).fit", 3, 3, 30);
    image.colourImages = true;
    // Naming the green file must still find its two partners and put each into its own plane.
    ASSERT_TRUE(load("photo(grn).fit"));
    EXPECT_EQ(image.planeRed, std::vector<std::int32_t>(6, 1));
    EXPECT_EQ(image.planeGreen, std::vector<std::int32_t>(6, 2));
    EXPECT_EQ(image.planeBlue, std::vector<std::int32_t>(6, 3));
    EXPECT_EQ(image.meta.exposureSeconds, 10);  // the "(red)" file is read last
    EXPECT_TRUE(image.meta.imageValid);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FitsLoaderTest, NameOutsideASetResetsColourMode) {
    write("photo.fit", 3, 4, 1);
    image.colourImages = true;
    ASSERT_TRUE(load("photo.fit"));
    // The load still succeeds as a single image in the red plane; the user is only told about the
    // change of mode.
    EXPECT_FALSE(image.colourImages);
    EXPECT_EQ(image.planeRed, std::vector<std::int32_t>(6, 4));
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"The file [" + file("photo.fit") +
                                       "] does not seem to be part of a colour set.\nColour mode "
                                       "has been reset to monchrome.\nRestore colour mode before "
                                       "proceeding if you need it."});
}

TEST_F(FitsLoaderTest, IncompleteOrMismatchedSetsFail) {
    write("a(red).fit", 3, 1, 0);
    write("a(grn).fit", 3, 2, 0);
    image.colourImages = true;
    image.meta.imageValid = true;
    EXPECT_FALSE(load("a(red).fit"));  // no "(blu)": fails without a message
    EXPECT_TRUE(host.messages.empty());
    // The flag was set before the call, so a failed load must clear it.
    EXPECT_FALSE(image.meta.imageValid);

    // The set is now complete, but blue is 4 pixels wide where the others are 3, which does give a
    // message.
    write("a(blu).fit", 4, 3, 0);
    EXPECT_FALSE(load("a(red).fit"));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Error reading fits file - error 12"});
    EXPECT_TRUE(image.planeRed.empty());
}

}  // namespace
}  // namespace nj::imagefiles
