// The sums added on worker threads against the same sums added one file
// after another on the window thread, on random files.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "imagefiles/fits16.h"
#include "imagefiles/fitsreader.h"
#include "stacking/bandsum.h"
#include "stacking/combine.h"
#include "stacking/sumkernels.h"
#include "tests/stacking/stackingtestsupport.h"
#include "tests/support/tempdir.h"

namespace nj::stacking {
namespace {

// Checks that the number of worker threads does not change the result of a fixed sum. The
// parameterised tests write a random series to a temporary folder, run CombineImages on it with
// one worker, then repeat the run with more and compare pixels, metadata, counts, log lines,
// messages and dialog titles. A separate test asks for a stop and looks at the state left behind.
// The BandSum tests call addFilesInBands directly, with shifted files and with a file that ends
// too early, and compare its planes with sums worked out in the test.
constexpr int width = 37;
constexpr int height = 53;

struct SeriesCase {
    const char* name;
    int files;
    bool sixteenBit;    // 16-bit files (0 .. 65535) or 32-bit ones
    std::int32_t span;  // 32-bit values lie in -span .. span: near the limit, sums saturate
    bool colour;
    bool cutOneShort;  // one file loses its pixels after the header check
};

// Saturation makes the order of adding matter. With values 2000000000, 2000000000 and -2000000000,
// that order stops at 2147483647 and ends at 147483647, while taking the negative value second
// gives 2000000000. Mixed signs near the limit therefore expose files added out of turn.
const SeriesCase seriesCases[] = {
    {"SixteenBit", 9, true, 0, false, false},
    {"SaturatingMixedSigns", 12, false, 2000000000, false, false},
    {"Colour", 5, false, 100000, true, false},
    {"OneFileCutShort", 6, false, 100000, false, true},
};

// What one run of the fixed sum leaves behind.
struct SumRun {
    CombineOutcome outcome;
    imagefiles::WorkingImage image;
    std::vector<std::string> logLines;
    std::vector<std::string> messages;
    std::vector<std::string> dialogTitles;
};

class ThreadedSum : public ::testing::TestWithParam<SeriesCase> {
  protected:
    std::vector<std::string> writeSeries(const SeriesCase& c) {
        // The seed depends on the case alone (9 files give 1243), so a failing series can be
        // produced again.
        std::mt19937 random(1234 + c.files);
        std::vector<std::string> paths;
        // Writing uses a host of its own, so nothing it reports gets into the log lines and
        // messages that sum() collects.
        nj::test::TestHost quiet;
        for (int f = 0; f < c.files; ++f) {
            auto plane = [&] {
                std::vector<std::int32_t> p(static_cast<std::size_t>(width) * height);
                std::uniform_int_distribution<std::int32_t> value(c.sixteenBit ? 0 : -c.span,
                                                                  c.sixteenBit ? 65535 : c.span);
                for (std::int32_t& v : p) v = value(random);
                return p;
            };
            // C++ leaves the order of the three plane() calls open, so which channel gets which
            // random draw may differ between compilers. Each run reads the same files, so the
            // comparison does not depend on it.
            imagefiles::WorkingImage image =
                c.colour ? nj::test::makeImage(width, height, plane(), plane(), plane())
                         : nj::test::makeImage(width, height, plane());
            // Each file has a different exposure, 0.1, 0.2 and so on. These are inexact in binary,
            // so their total can depend on the order of adding, and the test compares it exactly.
            image.meta.exposureSeconds = 0.1 * (f + 1);
            const std::string path = dir.file("f" + std::to_string(f) + ".fit");
            if (c.sixteenBit) {
                imagefiles::saveFits16Script(image, path, quiet);
            } else {
                test::writeFits(image, path);
            }
            // A colour file is selected by the path of its red plane, such as "f0(red).fit", not
            // by the name given to the writer.
            paths.push_back(c.colour ? dir.file("f" + std::to_string(f) + "(red).fit") : path);
        }
        return paths;
    }

    // Every run gets a fresh host, alignment and pointer state, so no run can influence the next.
    // Both dialog answers must be queued before CombineImages, which asks for them while it runs.
    // The save dialog gets no path, so the result is taken from run.image.
    SumRun sum(const SeriesCase& c, const std::vector<std::string>& paths, int workers) {
        SumRun run;
        nj::test::TestHost host;
        AlignmentSettings alignment;
        PointerState pointer;
        run.image.colourImages = c.colour;
        CombineContext context{host, run.image, alignment, pointer};
        context.workers = workers;
        host.answerOpenFile(paths);
        host.answerSaveFile(std::nullopt);
        run.outcome = CombineImages(combineFixed, context);
        run.logLines = host.logLines;
        run.messages = host.messages;
        for (const auto& d : host.fileDialogs) run.dialogTitles.push_back(d.title);
        return run;
    }

    nj::test::TempDir dir;
};

TEST_P(ThreadedSum, GivesWhatOneFileAfterAnotherGives) {
    const SeriesCase& c = GetParam();
    std::vector<std::string> paths = writeSeries(c);
    // The cut leaves 2880 bytes, the size of one FITS header block, and 1000 bytes of data: 250
    // four-byte pixels of the 1961 in a plane.
    if (c.cutOneShort) {
        // A header that claims more pixels than the file holds passes the
        // series check, which reads headers only.
        std::filesystem::resize_file(paths[2], 2880 + 1000);
    }
    const SumRun single = sum(c, paths, 1);
    ASSERT_TRUE(single.outcome.summed);
    // The height, 53, is prime, so none of these counts divides the rows evenly.
    for (int workers : {2, 4, 7}) {
        const SumRun threaded = sum(c, paths, workers);
        ASSERT_TRUE(threaded.outcome.summed) << workers;
        EXPECT_EQ(threaded.outcome.added, single.outcome.added) << workers;
        EXPECT_EQ(threaded.outcome.saturated, single.outcome.saturated) << workers;
        for (int ch = 0; ch < single.image.channelCount(); ++ch)
            EXPECT_EQ(threaded.image.plane(ch), single.image.plane(ch)) << workers << " " << ch;
        EXPECT_EQ(threaded.image.meta.exposureSeconds, single.image.meta.exposureSeconds);
        EXPECT_EQ(threaded.image.meta.imageTime, single.image.meta.imageTime);
        EXPECT_EQ(threaded.image.meta.lastBitpix, single.image.meta.lastBitpix);
        // The lines are compared in sequence, so threads that finish in a different order must not
        // show in the log.
        EXPECT_EQ(threaded.logLines, single.logLines) << workers;
        EXPECT_EQ(threaded.messages, single.messages) << workers;
        EXPECT_EQ(threaded.dialogTitles, single.dialogTitles) << workers;
    }
    // Makes sure the saturating case really saturates; otherwise the counts compared above could
    // both be zero.
    if (c.span > 1000000000) {
        EXPECT_GT(single.outcome.saturated, 0u);
    }
    if (c.cutOneShort) {
        EXPECT_EQ(single.outcome.added, c.files - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Series, ThreadedSum, ::testing::ValuesIn(seriesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadedSumStop, EscapeEndsTheSumWithoutASaveDialog) {
    nj::test::TempDir dir;
    nj::test::TestHost host;
    std::vector<std::string> paths;
    for (int f = 0; f < 3; ++f) {
        paths.push_back(dir.file("s" + std::to_string(f) + ".fit"));
        test::writeFits(test::monoImage(test::skyPlane()), paths.back());
    }
    imagefiles::WorkingImage image;
    AlignmentSettings alignment;
    PointerState pointer;
    CombineContext context{host, image, alignment, pointer};
    context.workers = 4;
    int asked = 0;
    // The count is raised before it is compared, so the very first query already asks for a stop.
    context.stopRequested = [&asked] { return ++asked > 0; };
    host.answerOpenFile(paths);
    const CombineOutcome outcome = CombineImages(combineFixed, context);
    EXPECT_FALSE(outcome.summed);
    EXPECT_EQ(host.fileDialogs.size(), 1u);  // the selection only
    // A stopped sum must also give back the wait cursor and the idle pointer mode.
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_EQ(pointer.interactionMode, host::modeIdle);
}

// Bands of shifted files: the same sums and saturation counts as whole
// planes added in file order.
TEST(BandSum, ShiftedFilesMatchWholePlanesAddedInOrder) {
    nj::test::TempDir dir;
    nj::test::TestHost host;
    std::mt19937 random(99);
    // Two values of one sign can reach 3000000000, past the 32-bit limit, so the files must be
    // added in order at each pixel.
    std::uniform_int_distribution<std::int32_t> value(-1500000000, 1500000000);
    std::uniform_int_distribution<int> shift(-9, 9);
    std::vector<BandSumFile> files;
    std::vector<std::int32_t> expected(static_cast<std::size_t>(width) * height, 0);
    std::size_t expectedSaturated = 0;
    for (int f = 0; f < 8; ++f) {
        std::vector<std::int32_t> plane(expected.size());
        for (std::int32_t& v : plane) v = value(random);
        const std::string path = dir.file("b" + std::to_string(f) + ".fit");
        test::writeFits(nj::test::makeImage(width, height, plane), path);
        BandSumFile file;
        imagefiles::WorkingImage header;
        // Fills sources[0], through which addFilesInBands later finds the pixels; the header image
        // itself is not used again.
        ASSERT_TRUE(imagefiles::readFitsHeader(header, path, host, host, file.sources[0]));
        file.shiftX = shift(random);
        // File 3 moves by 55 rows in a plane of 53, so no row of it overlaps the sum.
        file.shiftY = f == 3 ? height + 2 : shift(random);  // one lands outside entirely
        expectedSaturated +=
            addShiftedPlane(expected.data(), plane.data(), width, height, file.shiftX, file.shiftY);
        files.push_back(file);
    }
    for (int workers : {1, 3, 8}) {
        std::vector<std::int32_t> sum(expected.size(), 0);
        const BandSumResult result = addFilesInBands(files, {sum.data(), nullptr, nullptr}, width,
                                                     height, host, {}, workers);
        EXPECT_FALSE(result.stopped);
        EXPECT_EQ(sum, expected) << workers;
        EXPECT_EQ(result.saturated, expectedSaturated) << workers;
        EXPECT_EQ(result.failed, std::vector<bool>(files.size(), false));
    }
}

TEST(BandSum, AFileThatCannotBeReadIsLeftOutOfEveryBand) {
    nj::test::TempDir dir;
    nj::test::TestHost host;
    std::vector<BandSumFile> files(3);
    for (int f = 0; f < 3; ++f) {
        const std::string path = dir.file("c" + std::to_string(f) + ".fit");
        test::writeFits(
            nj::test::makeImage(width, height, std::vector<std::int32_t>(width * height, f + 1)),
            path);
        imagefiles::WorkingImage header;
        ASSERT_TRUE(imagefiles::readFitsHeader(header, path, host, host, files[f].sources[0]));
    }
    // The bottom rows of the middle file go: the top bands can still be read.
    std::filesystem::resize_file(files[1].sources[0].path, 2880 + 4 * width * (height / 2));
    std::vector<std::int32_t> sum(static_cast<std::size_t>(width) * height, 0);
    const BandSumResult result =
        addFilesInBands(files, {sum.data(), nullptr, nullptr}, width, height, host, {}, 4);
    EXPECT_EQ(result.failed, (std::vector<bool>{false, true, false}));
    // The middle file holds 2 everywhere and keeps 26 of its 53 rows. Had its readable rows stayed
    // in the sum, those pixels would be 6 instead of 4.
    EXPECT_EQ(sum, std::vector<std::int32_t>(sum.size(), 1 + 3));
}

}  // namespace
}  // namespace nj::stacking
