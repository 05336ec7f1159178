// The range commands on a captured series: the reports over every member,
// the refusals of badly formed ranges, and the aligned sum.
#include "scripting/rangecommands.h"
#include "common/atomicfile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>

#include "calibration/histogramreport.h"
#include "calibration/starfinder.h"
#include "imagefiles/fitsloader.h"
#include "tests/scripting/scripttestsupport.h"

namespace nj::test {
namespace {

namespace fs = std::filesystem;

// Fixture for the range commands: captureSeries puts real files in the test folder, and load reads
// a file back independently of the view, so expected reports and sums come from what is on disk.
class RangeTest : public ScriptTest {
  public:
    // Three images of the sky, m42_000.fit .. m42_002.fit.
    void captureSeries() {
        // Has to come before the script, because startcapture refuses to run without a connected
        // driver.
        connectSimulator();
        run("setframesperimage:2\nsettotalimages:3\nsetfilename:m42_\nstartcapture:\n");
        // The last file of the series stands for all three. A fatal assertion leaves this helper
        // but not the test that called it.
        ASSERT_TRUE(fs::exists(dir.file("m42_002.fit")));
        // Emptied so that a later check of host.messages sees the range command's own messages,
        // not those of the capture.
        host.messages.clear();
    }

    // Uses EXPECT because ASSERT needs a function returning void. After a failed load the image is
    // still returned, and the caller's comparison fails as well.
    imagefiles::WorkingImage load(const std::string& name) {
        imagefiles::WorkingImage image;
        EXPECT_TRUE(imagefiles::loadFitsImage(image, dir.file(name), host, host));
        return image;
    }
};

// The expected report is the single-file histogram text of each member, joined in index order with
// nothing in between.
TEST_F(RangeTest, AnalyseRangeWritesEveryMembersTableIntoANewReport) {
    captureSeries();
    // An older report under the same name is planted first; the exact comparison below would fail
    // if the command appended to it or left it alone.
    std::ofstream(dir.file("m42_000_002_analysis.txt")) << "an older report\n";
    run("analyserange:m42_000.fit;m42_002.fit\n");
    std::string expected;
    for (const char* name : {"m42_000.fit", "m42_001.fit", "m42_002.fit"})
        expected += calibration::histogramText(load(name), name);
    // The report name is the common root, the two indexes and a suffix: m42_, 000, _002, then
    // _analysis.txt.
    EXPECT_EQ(readText(dir.file("m42_000_002_analysis.txt")), expected);
    EXPECT_EQ(view.lastFileText, "m42_002.fit");
    EXPECT_TRUE(view.image.meta.imageValid);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(RangeTest, FindStarsRangeWritesTheStarsOfEveryMember) {
    captureSeries();
    run("findstarsrange:5 m42_000.fit;m42_002.fit\n");
    std::string expected;
    for (const char* name : {"m42_000.fit", "m42_001.fit", "m42_002.fit"}) {
        const imagefiles::WorkingImage image = load(name);
        // The 5 repeats the star count given in the script line, so both sides search for the same
        // number of stars.
        expected += calibration::starFileText(image, calibration::searchStars(image, 5, {}), name);
    }
    EXPECT_EQ(readText(dir.file("m42_000_002_stars.txt")), expected);
    // The window variant takes the same arguments, but this test defines no window, so the command
    // is refused although the range is well formed.
    run("findstarsinwindowrange:5 m42_000.fit;m42_002.fit\n");
    EXPECT_EQ(host.messages.back(),
              "No window has been defined for finding stars in window.\nCommand ignored.");
}

TEST_F(RangeTest, BadlyFormedRangesAreRefusedWithTheirReason) {
    const std::string standard =
        "The range command is not followed by a pair of filenames in the standard "
        "format.\nCommand ignored";
    const std::string sameRoot =
        "The range command is not followed by a pair of filenames with the same root and "
        "extension.\nCommand ignored";
    const std::string ascending =
        "The range command is not followed by a pair of filenames with the indexes in ascending "
        "order.\nCommand ignored";
    // A blank after the semicolon, a name with no root before its digits and a letter among the
    // digits all break the standard form. Roots are compared with case, so m42_ and M42_ differ,
    // and equal indexes (5 and 5) do not count as ascending. A single filename has its own text,
    // which names the range or the process command.
    const std::pair<const char*, std::string> cases[] = {
        {"analyserange:m42_001.fit",
         "The range command is not followed a pair of filenames in "
         "the standard format.\nCommand ignored"},
        {"fullprocess:m42_001.fit",
         "The process command is not followed a pair of filenames in "
         "the standard format.\nCommand ignored"},
        {"analyserange:m42_001.fit; m42_010.fit", standard},
        {"analyserange:001.fit;009.fit", standard},
        {"analyserange:m42_0a1.fit;m42_010.fit", standard},
        {"analyserange:m42_001.fit;m43_010.fit", sameRoot},
        {"analyserange:m42_001.fit;M42_010.fit", sameRoot},
        {"analyserange:m42_001.fit;m42_010.fts", sameRoot},
        {"fullprocess:m42_010.fit;m42_001.fit", ascending},
        {"analyserange:m42_005.fit;m42_005.fit", ascending},
    };
    for (const auto& [line, message] : cases) {
        // Emptied for each line, so the exact comparison also proves that a refusal gives one
        // message and not several.
        host.messages.clear();
        run(std::string(line) + "\n");
        EXPECT_EQ(host.messages, std::vector<std::string>{message}) << line;
    }
    // After all the refusals no image is valid: a range is checked before a member is loaded.
    EXPECT_FALSE(view.image.meta.imageValid);
}

// Only the file name is cut at its dot: a folder may hold dots.
TEST_F(RangeTest, AFolderWithADotIsPartOfTheRoot) {
    const scripting::RangeCheck check =
        scripting::checkRange("night.2027-01-02/m42_000.fit;night.2027-01-02/m42_004.fit", false,
                              scripting::RangeUser::analyse);
    ASSERT_TRUE(check.range) << check.refusal;
    // Cutting at the first dot would leave "night" as the root. The folder stays in it, and the
    // digits 000 and 004 become the numbers 0 and 4.
    EXPECT_EQ(check.range->root, "night.2027-01-02/m42_");
    EXPECT_EQ(check.range->first, 0);
    EXPECT_EQ(check.range->last, 4);
    EXPECT_EQ(check.range->extension, "fit");
    // Here the one dot in each name belongs to the folder, so there is no extension and the check
    // must return no range.
    EXPECT_FALSE(scripting::checkRange("night.d/m42_000;night.d/m42_004", false,
                                       scripting::RangeUser::analyse)
                     .range);
}

TEST_F(RangeTest, AMissingLastMemberLeavesTheImageBeforeItValid) {
    captureSeries();
    // The series ends at m42_002, so this range is well formed but its last file does not exist.
    // That shows up during processing: the member is skipped with a log line, and the image loaded
    // before it remains valid.
    run("analyserange:m42_000.fit;m42_003.fit\n");
    EXPECT_TRUE(view.image.meta.imageValid);
    EXPECT_TRUE(host.logged("Range member skipped: m42_003.fit"));
}

TEST_F(RangeTest, ColourRangesNameTheSetsWithoutTheirTags) {
    // The names carry a colour tag, and the second argument is true here where the plain names
    // pass false.
    const scripting::RangeCheck check = scripting::checkRange("m42_001(grn).fit;m42_010(grn).fit",
                                                              true, scripting::RangeUser::analyse);
    ASSERT_TRUE(check.range);
    // The index is padded back to three digits, 5 becoming 005, and the tag is dropped. The name
    // to load gets the red tag although the range was given with green ones.
    EXPECT_EQ(scripting::memberName(*check.range, 5), "m42_005.fit");
    EXPECT_EQ(scripting::memberLoadName(*check.range, 5, true), "m42_005(red).fit");
    EXPECT_EQ(scripting::rangeReportName(*check.range, 0), "m42_001_010_analysis.txt");
}

TEST_F(RangeTest, FullProcessOfIdenticalFilesSumsThemAfterAClickInTheMiddleFile) {
    captureSeries();
    const imagefiles::WorkingImage original = load("m42_001.fit");
    // Overwriting the outer files with the middle one makes every alignment shift zero, so the sum
    // can be checked exactly. The old file is removed first because copy_file fails on an existing
    // target by default.
    for (const char* name : {"m42_000.fit", "m42_002.fit"}) {
        fs::remove(dir.file(name));
        fs::copy_file(dir.file("m42_001.fit"), dir.file(name));
    }
    std::string clickedIn;
    // The answer is queued before the script runs and is taken when the command waits for its
    // click; at that moment it notes which file the view is showing.
    host.queuePointer([&](int) {
        clickedIn = view.lastFileText;
        return host::PointerEvent{host::PointerAnswer::press, 80, 60, 80, 60};
    });
    run("fullprocess:m42_000.fit;m42_002.fit\n");
    EXPECT_EQ(clickedIn, "m42_001.fit");
    EXPECT_EQ(host.clickWaits.back().mode, host::modeAlignmentRegion);
    // Fatal, because the loop below indexes both planes with the same counter.
    ASSERT_EQ(view.image.planeRed.size(), original.planeRed.size());
    for (std::size_t i = 0; i < original.planeRed.size(); ++i)
        ASSERT_EQ(view.image.planeRed[i], 3 * original.planeRed[i]) << i;
    // The command has to put back what it changed for the click: the pointer mode and the wait
    // cursor count.
    EXPECT_EQ(view.pointer.interactionMode, host::modeIdle);
    EXPECT_EQ(host.waitCursorDepth, 0);
}

// The capture's images go to the writer thread; a card that syncs slowly
// still has them complete on disk when the script goes on after the capture.
TEST_F(RangeTest, AScriptProcessesTheImagesOfItsCaptureWrittenOnASlowCard) {
    // Replaces the file sync with one that takes 40 ms and reports success. The destructor puts
    // the default back even when a fatal assertion leaves the test early. The plus sign turns the
    // lambda into a plain function pointer.
    struct SlowCard {
        SlowCard() {
            common::setFileSyncFunction(+[](int) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                return 0;
            });
        }
        ~SlowCard() { common::setFileSyncFunction(nullptr); }
    } slowCard;
    connectSimulator();
    std::string clickedIn;
    host.queuePointer([&](int) {
        clickedIn = view.lastFileText;
        return host::PointerEvent{host::PointerAnswer::press, 80, 60, 80, 60};
    });
    // Capture and processing share one script, so fullprocess asks for the files straight after
    // the capture, while a slow writer could still be busy. The final message shows that the
    // script got past the processing.
    run("setframesperimage:2\nsettotalimages:3\nsetfilename:m42_\nstartcapture:\n"
        "fullprocess:m42_000.fit;m42_002.fit\nmessage:processed\n");
    EXPECT_EQ(host.messages, std::vector<std::string>{});
    EXPECT_EQ(scriptMessages(), std::vector<std::string>{"processed"});
    EXPECT_EQ(clickedIn, "m42_001.fit");
    // The sum is the three images as the capture left them.
    std::int64_t sum = 0, expected = 0;
    // Added up in 64 bits, since the total over a whole plane can exceed what 32 bits hold.
    for (std::int32_t value : view.image.planeRed) sum += value;
    for (const char* name : {"m42_000.fit", "m42_001.fit", "m42_002.fit"})
        for (std::int32_t value : load(name).planeRed) expected += value;
    // These members are separate captures that may be shifted against each other, so an exact
    // match is not demanded. With images of similar brightness, a missing member would lower the
    // sum by about a third, far beyond the 5 percent allowed.
    EXPECT_NEAR(static_cast<double>(sum), static_cast<double>(expected),
                static_cast<double>(expected) * 0.05);
}

TEST_F(RangeTest, OverTwoFilesTheClickIsInTheFirst) {
    captureSeries();
    std::string clickedIn;
    host.queuePointer([&](int) {
        clickedIn = view.lastFileText;
        return host::PointerEvent{host::PointerAnswer::press, 80, 60, 80, 60};
    });
    run("fullprocess:m42_001.fit;m42_002.fit\n");
    // With indexes 1 and 2 there is no exact middle; the lower one is shown.
    EXPECT_EQ(clickedIn, "m42_001.fit");
}

TEST_F(RangeTest, EscapeAtTheClickEndsTheCommandAndTheScript) {
    captureSeries();
    host.queueKey(host::PointerAnswer::cancelled);
    // Escape arrives in two ways: the queued answer cancels the wait for the click, and this call
    // hands the key to the view 500 ms later on the host's clock.
    host.schedule(host.now() + 500, [this] { view.onKey(app::ViewKey::escape); });
    run("fullprocess:m42_000.fit;m42_002.fit\nmessage:not reached\n");
    EXPECT_TRUE(scriptMessages().empty());
    EXPECT_EQ(view.pointer.interactionMode, host::modeIdle);
    EXPECT_EQ(host.messages, std::vector<std::string>{"Script aborted."});
}

// A member displaced by the whole search range is found there; one
// displaced further is not.
TEST(RangeShift, TheSearchFindsShiftsUpToItsRangeOnly) {
    const int width = 60;
    const int height = 40;
    // Draws a 5 by 5 patch on a background of 10. Brightness depends on the column alone: 900,
    // 950, 1000, 950, 900. The centre must lie at least two pixels from the border, as the loops
    // do not clip.
    const auto spot = [&](int cx, int cy) {
        std::vector<std::int32_t> plane(width * height, 10);
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x)
                plane[y * width + x] = 1000 - 50 * std::abs(x - cx);
        return plane;
    };
    stacking::AlignmentSettings settings;
    settings.searchX = 5;
    settings.searchY = 5;
    settings.corrHalfWidth = 8;
    settings.corrHalfHeight = 8;
    const std::vector<std::int32_t> reference = spot(30, 20);
    const scripting::PixelShift found =
        scripting::bestShift(spot(35, 18), reference, width, height, 30, 20, settings);
    // The spot lies 35 - 30 = 5 columns and 18 - 20 = -2 rows from the reference; 5 is the very
    // edge of the search range.
    EXPECT_EQ(found.dx, 5);
    EXPECT_EQ(found.dy, -2);
    std::vector<std::int64_t> sum(width * height, 0);
    scripting::addShifted(spot(35, 18), sum, width, height, found);
    // Adding with the found shift brings the peak from (35, 18) back to the reference position
    // (30, 20).
    EXPECT_EQ(sum[20 * width + 30], 1000);

    const std::vector<std::int32_t> farOff = spot(37, 20);
    std::vector<std::int64_t> farSum(width * height, 0);
    // This spot is 7 columns away. Even the largest shift of 5 brings column 35 onto column 30,
    // and that column holds 1000 - 50 * 2 = 900, so the peak of 1000 cannot arrive there.
    scripting::addShifted(farOff, farSum, width, height,
                          scripting::bestShift(farOff, reference, width, height, 30, 20, settings));
    EXPECT_NE(farSum[20 * width + 30], 1000);
    // A click where no pair of pixels lies inside gives the first shift tried.
    const scripting::PixelShift outside =
        scripting::bestShift(reference, reference, width, height, 500, 500, settings);
    EXPECT_EQ(outside.dx, -5);
    EXPECT_EQ(outside.dy, -5);
}

}  // namespace
}  // namespace nj::test
