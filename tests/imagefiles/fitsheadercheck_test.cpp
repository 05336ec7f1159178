/*
 * Checks the test that decides, from the headers alone, whether a list of files can be processed
 * together. Files come either from the real writer or from hand-made cards, and the result is
 * judged by its code, with size and exposures compared for a list that passes. The same code can
 * stand for different faults, depending on whether exposures are asked for.
 */
#include "imagefiles/fitsheadercheck.h"

#include <gtest/gtest.h>

#include "imagefiles/fitswriter.h"
#include "tests/imagefiles/fitstestsupport.h"

namespace nj::imagefiles {
namespace {

class FitsHeaderCheckTest : public test::FitsTest {
  protected:
    std::string write(const std::string& name, int width, int height, double exposure = 0) {
        const std::vector<std::int32_t> pixels(static_cast<std::size_t>(width) * height, 1);
        FitsHeaderInfo info;
        info.meta.exposureSeconds = exposure;
        // EXPECT is used because ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(writeFits32(pixels.data(), width, height, file(name), info, host),
                  FitsWriteResult::Written);
        return file(name);
    }
};

TEST_F(FitsHeaderCheckTest, FilesOfOneSizePassAndGiveTheirExposures) {
    const std::vector<std::string> paths = {write("a.fit", 4, 3, 1.5), write("b.fit", 4, 3, 30)};
    const FitsHeaderCheck check = checkFitsHeader(paths, false, true);
    EXPECT_EQ(check.code, 0);
    EXPECT_EQ(check.width, 4);
    EXPECT_EQ(check.height, 3);
    // The exposures come back in the order of the paths.
    EXPECT_EQ(check.exposures, (std::vector<double>{1.5, 30}));
}

TEST_F(FitsHeaderCheckTest, Codes) {
    const std::string a = write("a.fit", 4, 3);
    const std::string b = write("b.fit", 5, 3);
    const std::string red = write("c(red).fit", 4, 3);
    // The odd size shows that a colour check looks at the "(red)" file: red with this one still
    // gives 0.
    const std::string green = write("c(grn).fit", 9, 9);
    // The size matches a.fit, so the absent exposure card is the only thing left to object to.
    test::writeAll(file("noexp.fit"), test::card("NAXIS1  =                    4") +
                                          test::card("NAXIS2  =                    3") +
                                          test::card("END"));
    test::writeAll(file("naxis.fit"),
                   test::card("NAXIS   =                    3") + test::card("END"));
    // A keyword that begins with END does not end the header.
    test::writeAll(file("endtime.fit"), test::card("ENDTIME = '22:13:20'") +
                                            test::card("NAXIS1  =                    5") +
                                            test::card("NAXIS2  =                    3") +
                                            test::card("END"));
    struct Case {
        std::vector<std::string> paths;
        bool colour, exposure;
        int code;
    } cases[] = {
        {{}, false, false, 1},
        {{a, green}, true, false, 1},  // no "(red)" name among them
        {{red, green}, true, false, 0},
        {{file("naxis.fit")}, false, false, 4},
        {{a, b}, false, false, 7},
        {{a, file("endtime.fit")}, false, false, 7},
        {{a, b}, false, true, 8},
        {{a, file("noexp.fit")}, false, true, 7},
        {{a, file("missing.fit")}, false, false, 9},
    };
    // With exposures asked for, different sizes give 8 and a missing exposure gives 7; without
    // them, 7 means different sizes.
    for (const Case& c : cases) {
        EXPECT_EQ(checkFitsHeader(c.paths, c.colour, c.exposure).code, c.code)
            << c.paths.size() << " files, colour " << c.colour << ", exposure " << c.exposure;
    }
}

}  // namespace
}  // namespace nj::imagefiles
