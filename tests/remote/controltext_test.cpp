// Control texts: which settings each one sets and what the capture starts with.
#include "remote/controltext.h"

#include <gtest/gtest.h>

#include "remote/clipboardcontrol.h"
#include "tests/support/testhost.h"

namespace nj::remote {
namespace {

struct Started {
    int exposureMs;
    int totalImages;
    int timeLapseMs;
    std::string prefix;
    int fileNumber;
    std::string objectName;
    bool saveFits;
};

// The settings before every case: what the user had set up.
struct Before {
    common::CaptureSettings capture;
    common::LongExposureSettings longExposure;
    std::string objectName = "M31";
    Before() {
        capture.totalImages = 7;
        capture.timeLapseMs = 2000;
        capture.fileNamePrefix = "old-";
        capture.fileNumber = 12;
        capture.saveFits = true;
        longExposure.exposureMs = 4000;
        longExposure.parallelControl = true;
    }
};

struct TextCase {
    const char* text;
    Started expected;
    int problems;  // log lines about switches that were not taken
};

Started runText(const std::string& text, test::TestHost& host, Before& s, int& starts) {
    ClipboardControl control(
        {host, s.capture, s.longExposure, s.objectName, [&] { ++starts; }, [] { return false; },
         [] { return false; }});
    control.execute(parseControlText(text));
    return {s.longExposure.exposureMs, s.capture.totalImages, s.capture.timeLapseMs,
            s.capture.fileNamePrefix,  s.capture.fileNumber,  s.objectName,
            s.capture.saveFits};
}

class ControlTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(ControlTextTable, SetsTheSettingsAndStartsOneCapture) {
    const TextCase& c = GetParam();
    test::TestHost host;
    Before s;
    int starts = 0;
    const Started got = runText(c.text, host, s, starts);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(got.exposureMs, c.expected.exposureMs);
    EXPECT_EQ(got.totalImages, c.expected.totalImages);
    EXPECT_EQ(got.timeLapseMs, c.expected.timeLapseMs);
    EXPECT_EQ(got.prefix, c.expected.prefix);
    EXPECT_EQ(got.fileNumber, c.expected.fileNumber);
    EXPECT_EQ(got.objectName, c.expected.objectName);
    EXPECT_EQ(got.saveFits, c.expected.saveFits);
    int reported = 0;
    for (const std::string& line : host.logLines)
        reported += line.rfind("External control: ", 0) == 0;
    EXPECT_EQ(reported, c.problems) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ControlTextTable,
    ::testing::Values(
        // exposure, images, lapse, prefix, number, object, FITS
        TextCase{"/nj /e 30 /r 5 /a", {30000, 5, 2000, "old-", 12, "", true}, 0},
        TextCase{"/nj /r 3", {4000, 3, 2000, "old-", 12, "", false}, 0},
        TextCase{"/nj /f new- /r 2", {4000, 2, 2000, "new-", 0, "", false}, 0},
        TextCase{"/nj /f old- /r 2", {4000, 2, 2000, "old-", 12, "", false}, 0},
        TextCase{"/nj /c 15 /i M42 /a", {4000, 7, 15000, "old-", 12, "M42", true}, 0},
        TextCase{"/nj/e30/r5/a", {30000, 5, 2000, "old-", 12, "", true}, 0},
        // Only the first occurrence counts; the search ignores word boundaries.
        TextCase{"/nj /e 10 /e 20", {10000, 7, 2000, "old-", 12, "", false}, 0},
        TextCase{"/nj /i moon/a", {4000, 7, 2000, "old-", 12, "moon/a", true}, 0},
        // Values that cannot be read or are out of range leave the setting.
        TextCase{"/nj /r abc /e 5", {5000, 7, 2000, "old-", 12, "", false}, 1},
        TextCase{"/nj /r 0", {4000, 7, 2000, "old-", 12, "", false}, 1},
        TextCase{"/nj /r 5000", {4000, 7, 2000, "old-", 12, "", false}, 1},
        TextCase{"/nj /r -3", {4000, 7, 2000, "old-", 12, "", false}, 1},
        TextCase{"/nj /e 99999999999 /c 3000000", {4000, 7, 2000, "old-", 12, "", false}, 2},
        TextCase{"/nj /e", {4000, 7, 2000, "old-", 12, "", false}, 1},
        // A prefix never leads out of the image directory (and its "/etc"
        // is also an "/e" without a number).
        TextCase{"/nj /f ../../etc/x /r 1", {4000, 1, 2000, "old-", 12, "", false}, 2},
        TextCase{"/nj /f .. /r 1", {4000, 1, 2000, "old-", 12, "", false}, 1},
        // A switch nobody knows is reported, the rest is applied.
        TextCase{"/nj /x 4 /r 2", {4000, 2, 2000, "old-", 12, "", false}, 1}));

TEST(ControlText, OnlyTextsStartingWithTheLowerCaseMarker) {
    EXPECT_TRUE(isControlText("/nj"));
    EXPECT_TRUE(isControlText("/nj /r 5"));
    EXPECT_FALSE(isControlText(" /nj /r 5"));
    EXPECT_FALSE(isControlText("/NJ /r 5"));
    EXPECT_FALSE(isControlText("/n"));
    EXPECT_FALSE(isControlText(""));
}

TEST(ControlText, ExposureWithoutLongExposureControlWarnsAndKeepsTheValue) {
    test::TestHost host;
    Before s;
    s.longExposure.parallelControl = false;
    s.longExposure.serialControl = false;
    int starts = 0;
    const Started got = runText("/nj /e 30 /r 5 /a", host, s, starts);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], exposureNotEnabledText);
    EXPECT_EQ(got.exposureMs, 30000);
    EXPECT_EQ(starts, 1);

    s.longExposure.serialControl = true;
    runText("/nj /e 30", host, s, starts);
    EXPECT_EQ(host.messages.size(), 1u);
}

}  // namespace
}  // namespace nj::remote
