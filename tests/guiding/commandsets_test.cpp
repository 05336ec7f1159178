// Every template of the three command sets, as the bytes that reach the wire.
#include "guiding/commandsets.h"

#include <gtest/gtest.h>

#include "guiding/mountsender.h"
#include "guiding/mounttemplate.h"
#include "tests/guiding/recordingstream.h"

namespace nj::guiding {
namespace {

using Bytes = std::vector<std::string>;

// Builds the string byte by byte because many messages contain zero bytes, at which a conversion
// from a C literal would stop.
std::string raw(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// The messages a template turns into on the wire.
Bytes wire(const std::string& commandTemplate) {
    test::RecordingStream stream;
    // The stream keeps one entry per write, so a comparison checks how the template was split as
    // well as its bytes.
    sendMountCommand(&stream, commandTemplate, false);
    return stream.writes;
}

const std::string trackingOff = raw({'T', 0});
// Eight bytes, with the rate split into a high and a low byte: 0x168 is passed as high 0x01 and
// low 0x68. The values 6 and 7 for dir are opposite senses of motion.
std::string ra(int dir, int high, int low) {
    return raw({0x50, 3, 0x10, dir, high, low, 0, 0});
}
// Same layout as ra(); only the third byte, 0x11 in place of 0x10, selects the other axis.
std::string dec(int dir, int high, int low) {
    return raw({0x50, 3, 0x11, dir, high, low, 0, 0});
}

TEST(MountTemplate, BackslashAndTwoHexDigitsIsOneByte) {
    // The text is four characters long but gives two bytes: T stays as it is and \00 becomes a
    // zero. Hex digits may be of either case.
    EXPECT_EQ(decodeMountMessage("T\\00"), (MountMessage{0x54, 0x00}));
    EXPECT_EQ(decodeMountMessage("\\3C"), (MountMessage{0x3C}));
    EXPECT_EQ(decodeMountMessage("\\f0"), (MountMessage{0xF0}));
    // Not two hex digits: the backslash is itself.
    EXPECT_EQ(decodeMountMessage("\\G1\\"), (MountMessage{'\\', 'G', '1', '\\'}));
    // One digit before the end of the text is too few, so both characters pass through unchanged.
    EXPECT_EQ(decodeMountMessage("\\3"), (MountMessage{'\\', '3'}));
    // Printable bytes stay readable, so 0x50 becomes P. The tilde is escaped although printable,
    // since a plain one would split the message when the template is sent.
    EXPECT_EQ(encodeMountBytes({0x50, 0x03, 'A', '~'}), "P\\03A\\7E");
}

TEST(MountTemplate, TildeSeparatesMessagesAndEmptyOnesAreNotSent) {
    EXPECT_EQ(wire("#:Mn#~#:Me#"), (Bytes{"#:Mn#", "#:Me#"}));
    // Splitting yields an empty part, #:Q# and two more empty parts; only the one with content
    // causes a write.
    EXPECT_EQ(wire("~#:Q#~~"), (Bytes{"#:Q#"}));
    EXPECT_EQ(wire(""), Bytes{});
}

struct CompassCase {
    int format;
    Compass direction;
    Bytes bytes;
};

class CompassBytes : public ::testing::TestWithParam<CompassCase> {};

// Compares what is written to the stream rather than the template text, so the notation may change
// as long as the bytes stay the same.
TEST_P(CompassBytes, TemplateBecomesTheseMessages) {
    const CompassCase& c = GetParam();
    EXPECT_EQ(wire(compassCommand(c.format, c.direction)), c.bytes);
}

// On the K108 set east is N4 and west is N3, so the digits do not follow the order of the
// directions. The NexStar rows build on a base rate of 0x3C: north and south keep it on the first
// axis and add a second-axis message, east takes 0x3C off it and gives 0, west adds 0x3C and gives
// 0x78.
INSTANTIATE_TEST_SUITE_P(
    AllSets, CompassBytes,
    ::testing::Values(
        CompassCase{formatLx200, Compass::north, {"#:Mn#"}},
        CompassCase{formatLx200, Compass::south, {"#:Ms#"}},
        CompassCase{formatLx200, Compass::east, {"#:Me#"}},
        CompassCase{formatLx200, Compass::west, {"#:Mw#"}},
        CompassCase{formatK108, Compass::north, {"N1\r\n"}},
        CompassCase{formatK108, Compass::south, {"N2\r\n"}},
        CompassCase{formatK108, Compass::east, {"N4\r\n"}},
        CompassCase{formatK108, Compass::west, {"N3\r\n"}},
        CompassCase{formatNexStar, Compass::north, {trackingOff, ra(6, 0, 0x3C), dec(6, 0, 0x3C)}},
        CompassCase{formatNexStar, Compass::south, {trackingOff, ra(6, 0, 0x3C), dec(7, 0, 0x3C)}},
        CompassCase{formatNexStar, Compass::east, {trackingOff, ra(7, 0, 0)}},
        CompassCase{formatNexStar, Compass::west, {trackingOff, ra(6, 0, 0x78)}}));

TEST(CommandSets, NexStarTemplatesAreWrittenInTheBackslashNotation) {
    // Here the text itself is fixed. 0x50 is written as \50, where encodeMountBytes would give P;
    // both decode to the same byte.
    EXPECT_EQ(compassCommand(formatNexStar, Compass::north),
              "T\\00~\\50\\03\\10\\06\\00\\3C\\00\\00~\\50\\03\\11\\06\\00\\3C\\00\\00");
    // The rate 0x168 needs both bytes, hence \01\68.
    EXPECT_EQ(padCommands(formatNexStar).move(Compass::west, 3),
              "T\\00~\\50\\03\\10\\06\\01\\68\\00\\00");
}

TEST(CommandSets, StopStringsOfStartUpAndSetup) {
    // The start-up string differs from the setup one by its leading #:RG#. The parts are joined
    // without a tilde, so the whole chain goes out as a single write.
    EXPECT_EQ(wire(startupStopCommand(formatLx200)), (Bytes{"#:RG##:Q##:Qn##:Qs##:Qe##:Qw#"}));
    EXPECT_EQ(wire(setupStopCommand(formatLx200)), (Bytes{"#:Q##:Qn##:Qs##:Qe##:Qw#"}));
    EXPECT_EQ(wire(startupStopCommand(formatK108)), (Bytes{"F0\r\n"}));
    EXPECT_EQ(wire(setupStopCommand(formatK108)), (Bytes{"F0\r\n"}));
    EXPECT_EQ(wire(startupStopCommand(formatNexStar)),
              (Bytes{trackingOff, ra(6, 0, 0x3C), dec(6, 0, 0)}));
    // The setup stop is a lone two-byte message, unlike the start-up stop, which sends a rate for
    // both axes.
    EXPECT_EQ(wire(setupStopCommand(formatNexStar)), (Bytes{raw({'T', 2})}));
}

TEST(CommandSets, OrientationTableAssignsCompassCommandsToSlots) {
    using enum Compass;
    // The row is mirror * 4 + rotation and the columns are the slots for a star gone left, right,
    // up and down. Each rotation step turns east to south, south to west, west to north and north
    // to east; the mirror then exchanges east and west. Mirror 1 with rotation 2 is row 6: left
    // starts as east, becomes west after two steps, and the exchange makes it east again.
    const std::array<std::array<Compass, 4>, 8> expected = {{
        {east, west, north, south},
        {south, north, east, west},
        {west, east, south, north},
        {north, south, west, east},
        {west, east, north, south},
        {south, north, west, east},
        {east, west, south, north},
        {north, south, east, west},
    }};
    for (int mirror = 0; mirror < 2; ++mirror) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            const GuideCommandTable table = buildGuideCommands(formatK108, mirror, rotation);
            for (int slot = 0; slot < 4; ++slot)
                EXPECT_EQ(table.slot[slot],
                          compassCommand(formatK108, expected[mirror * 4 + rotation][slot]))
                    << "mirror " << mirror << " rotation " << rotation << " slot " << slot;
            // Orientation affects only the four direction slots. The stop is the same in each
            // table, and the running slots stay empty until a correction is chosen.
            EXPECT_EQ(table.slot[slotStop], "F0\r\n");
            EXPECT_TRUE(table.slot[slotRunningX].empty());
            EXPECT_TRUE(table.awaitAck);
        }
    }
}

TEST(CommandSets, LoadedTableTakesTheSavedOrientationWithTheStartUpStop) {
    // Called without an orientation, loading gives the unmirrored, unrotated assignment, the first
    // row of the table in the test above.
    const GuideCommandTable loaded = loadGuideCommands(formatLx200);
    EXPECT_EQ(loaded.slot[slotStarLeft], "#:Me#");
    EXPECT_EQ(loaded.slot[slotStarRight], "#:Mw#");
    EXPECT_EQ(loaded.slot[slotStarUp], "#:Mn#");
    EXPECT_EQ(loaded.slot[slotStarDown], "#:Ms#");
    EXPECT_EQ(loaded.slot[slotStop], "#:RG##:Q##:Qn##:Qs##:Qe##:Qw#");
    EXPECT_FALSE(loaded.awaitAck);
    // Waiting for an answer depends on the command set: LX200 does not wait, NexStar does.
    EXPECT_TRUE(loadGuideCommands(formatNexStar).awaitAck);
    // A saved mirror and rotation give the table the setup built, but for the stop.
    for (int mirror = 0; mirror < 2; ++mirror)
        for (int rotation = 0; rotation < 4; ++rotation) {
            const GuideCommandTable saved = loadGuideCommands(formatK108, mirror, rotation);
            GuideCommandTable built = buildGuideCommands(formatK108, mirror, rotation);
            built.slot[slotStop] = startupStopCommand(formatK108);
            EXPECT_EQ(saved, built) << "mirror " << mirror << " rotation " << rotation;
        }
}

TEST(CommandSets, GuidingStopsSelectTheGuideRateAgainOnLx200) {
    // After the pad's fastest rate ("#:RS#") a guide pulse must not run at it.
    EXPECT_EQ(buildGuideCommands(formatLx200, false, 0).slot[slotStop],
              "#:RG##:Q##:Qn##:Qs##:Qe##:Qw#");
    EXPECT_EQ(buildGuideCommands(formatK108, false, 0).slot[slotStop], "F0\r\n");
    // The table holds templates, not wire bytes, so the stop is still in backslash notation here.
    EXPECT_EQ(buildGuideCommands(formatNexStar, false, 0).slot[slotStop], "T\\02");
    // The pad's stop can do without #:RG# because each pad move on this set selects its own rate
    // first.
    EXPECT_EQ(padCommands(formatLx200).stop, "#:Q##:Qn##:Qs##:Qe##:Qw#");
}

TEST(CommandSets, RotationOneCorrectsARightwardStarWithNorth) {
    // With the camera a quarter turn round, a shift to the right needs north where the unrotated
    // table has west, and a shift up needs east where that has north.
    EXPECT_EQ(buildGuideCommands(formatLx200, false, 1).slot[slotStarRight], "#:Mn#");
    EXPECT_EQ(buildGuideCommands(formatK108, false, 1).slot[slotStarRight], "N1\r\n");
    EXPECT_EQ(buildGuideCommands(formatLx200, false, 1).slot[slotStarUp], "#:Me#");
}

TEST(PadCommands, Lx200SelectsTheRateBeforeEachMove) {
    const PadCommandTable pad = padCommands(formatLx200);
    // Speeds 0 to 3 choose RG, RC, RM and RS. Rate and move share one message without a tilde, so
    // they cannot be sent apart.
    EXPECT_EQ(pad.move(Compass::north, 0), "#:RG##:Mn#");
    EXPECT_EQ(pad.move(Compass::north, 1), "#:RC##:Mn#");
    EXPECT_EQ(pad.move(Compass::south, 2), "#:RM##:Ms#");
    EXPECT_EQ(pad.move(Compass::east, 3), "#:RS##:Me#");
    EXPECT_EQ(pad.move(Compass::west, 0), "#:RG##:Mw#");
    EXPECT_EQ(pad.stop, "#:Q##:Qn##:Qs##:Qe##:Qw#");
    EXPECT_FALSE(pad.awaitAck);
}

TEST(PadCommands, K108HasOneCommandPerDirectionAtEverySpeed) {
    const PadCommandTable pad = padCommands(formatK108);
    // This set has no rate command, so the speed is accepted but must not alter the result.
    for (int speed = 0; speed < padSpeedCount; ++speed) {
        EXPECT_EQ(pad.move(Compass::north, speed), "N1\r\n");
        EXPECT_EQ(pad.move(Compass::south, speed), "N2\r\n");
        EXPECT_EQ(pad.move(Compass::east, speed), "N4\r\n");
        EXPECT_EQ(pad.move(Compass::west, speed), "N3\r\n");
    }
    EXPECT_EQ(pad.stop, "F0\r\n");
    EXPECT_TRUE(pad.awaitAck);
}

TEST(PadCommands, NexStarRatesOfEverySpeed) {
    const PadCommandTable pad = padCommands(formatNexStar);
    const int decRates[] = {0x1E, 0x3C, 0x78, 0x12C};
    // Each value is the one above plus the base rate 0x3C: 0x1E + 0x3C is 0x5A and 0x12C + 0x3C is
    // 0x168.
    const int westRates[] = {0x5A, 0x78, 0xB4, 0x168};
    for (int s = 0; s < padSpeedCount; ++s) {
        const int d = decRates[s];
        // The first-axis message keeps the base rate at each speed, and only the second-axis rate
        // changes. At the fastest, 0x12C is split into 0x01 and 0x2C.
        EXPECT_EQ(wire(pad.move(Compass::north, s)),
                  (Bytes{trackingOff, ra(6, 0, 0x3C), dec(6, d >> 8, d & 0xFF)}));
        EXPECT_EQ(wire(pad.move(Compass::south, s)),
                  (Bytes{trackingOff, ra(6, 0, 0x3C), dec(7, d >> 8, d & 0xFF)}));
        const int w = westRates[s];
        EXPECT_EQ(wire(pad.move(Compass::west, s)), (Bytes{trackingOff, ra(6, w >> 8, w & 0xFF)}));
    }
    // East is the base rate minus the speed's rate, with dir giving the sign. 60 - 30 leaves 30
    // with dir 6, 60 - 60 is 0 and is sent with dir 7, 60 - 120 is -60, sent as 0x3C with dir 7,
    // and 60 - 300 is -240, sent as 0xF0 with dir 7.
    EXPECT_EQ(wire(pad.move(Compass::east, 0)), (Bytes{trackingOff, ra(6, 0, 0x1E)}));
    EXPECT_EQ(wire(pad.move(Compass::east, 1)), (Bytes{trackingOff, ra(7, 0, 0)}));
    EXPECT_EQ(wire(pad.move(Compass::east, 2)), (Bytes{trackingOff, ra(7, 0, 0x3C)}));
    EXPECT_EQ(wire(pad.move(Compass::east, 3)), (Bytes{trackingOff, ra(7, 0, 0xF0)}));
    EXPECT_EQ(pad.move(Compass::north, 0),
              "T\\00~\\50\\03\\10\\06\\00\\3C\\00\\00~\\50\\03\\11\\06\\00\\1E\\00\\00");
    // Moves begin with T and 0; the stop is T with 2 alone and carries no rate messages.
    EXPECT_EQ(wire(pad.stop), (Bytes{raw({'T', 2})}));
}

}  // namespace
}  // namespace nj::guiding
