// The simulated mount: which moves each command set starts and stops, and
// how far they shift the star field.
#include "guiding/mountsimulator.h"

#include <gtest/gtest.h>

#include "guiding/commandsets.h"
#include "guiding/mounttemplate.h"

namespace nj::guiding {
namespace {

// Plays the sender's part without a port: splits the template, decodes each message and hands it
// over, all at the same time "at" in seconds. The replies are joined in order, so a template of
// three acknowledged messages gives "###".
std::string send(MountSimulator& mount, const std::string& commandTemplate, double at) {
    std::string reply;
    for (std::string_view message : splitMountTemplate(commandTemplate))
        reply += mount.receive(decodeMountMessage(message), at);
    return reply;
}

// North and east count as positive: 2 s at 5 pixels per second give +10 in y or x, south and west
// give -10.
struct MoveCase {
    const char* name;
    int format;
    Compass direction;
    double dx, dy;  // pixels after 2 s at 5 pixels per second
};

class MountMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MountMoves, DirectionMovesTheFieldUntilStopped) {
    const MoveCase& c = GetParam();
    MountSimulator mount;
    // The move runs from second 1 to second 3. Asking for the offset at second 10 also shows that
    // the field stays put after the stop; a move that went on would have reached 45 pixels.
    send(mount, compassCommand(c.format, c.direction), 1.0);
    EXPECT_TRUE(mount.moving());
    send(mount, setupStopCommand(c.format), 3.0);
    EXPECT_FALSE(mount.moving());
    const sources::SkyOffset at = mount.offsetAt(10.0);
    EXPECT_NEAR(at.x, c.dx, 1e-9);
    EXPECT_NEAR(at.y, c.dy, 1e-9);
}

// The last argument names each case after its own text, so a failure shows the command set and
// direction instead of an index. The names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    AllSets, MountMoves,
    ::testing::Values(MoveCase{"Lx200North", formatLx200, Compass::north, 0, 10},
                      MoveCase{"Lx200South", formatLx200, Compass::south, 0, -10},
                      MoveCase{"Lx200East", formatLx200, Compass::east, 10, 0},
                      MoveCase{"Lx200West", formatLx200, Compass::west, -10, 0},
                      MoveCase{"K108North", formatK108, Compass::north, 0, 10},
                      MoveCase{"K108West", formatK108, Compass::west, -10, 0},
                      MoveCase{"K108East", formatK108, Compass::east, 10, 0},
                      MoveCase{"NexStarNorth", formatNexStar, Compass::north, 0, 10},
                      MoveCase{"NexStarSouth", formatNexStar, Compass::south, 0, -10},
                      MoveCase{"NexStarEast", formatNexStar, Compass::east, 10, 0},
                      MoveCase{"NexStarWest", formatNexStar, Compass::west, -10, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MountSimulator, AnswersAsEachSetDoes) {
    MountSimulator mount;
    // LX200 moves are not acknowledged, whereas the other two sets get one "#" for each message.
    // The single byte 06 is a query and is answered by a bare "P" with no hash.
    EXPECT_EQ(send(mount, "#:Mn#", 0), "");
    EXPECT_EQ(send(mount, "N1\r\n", 0), "#");
    EXPECT_EQ(send(mount, compassCommand(formatNexStar, Compass::north), 0), "###");
    EXPECT_EQ(send(mount, "\\06", 0), "P");
}

TEST(MountSimulator, GotoTakesTheTargetAndSlews) {
    MountSimulator mount;
    EXPECT_EQ(send(mount, "#:Sr 12:34.5#", 0), "1");
    // "\\DF" is one byte in the template's hex notation, standing between degrees and minutes.
    EXPECT_EQ(send(mount, "#:Sd +54\\DF32#", 0), "1");
    EXPECT_EQ(send(mount, "#:MS#", 0), "0");
    EXPECT_EQ(mount.targetRa(), " 12:34.5");
    EXPECT_EQ(mount.slews(), 1);
}

TEST(MountSimulator, MessagesMayArriveInPieces) {
    MountSimulator mount;
    // The message contains zero bytes, so its length has to travel with it in the span; a C string
    // would end early. The first three bytes give no reply, and the "#" comes only when the eighth
    // has arrived. In the command log printable bytes show as characters: 50 becomes "P" and 3C
    // becomes "<".
    const MountMessage bytes = decodeMountMessage("\\50\\03\\11\\06\\00\\3C\\00\\00");
    EXPECT_EQ(mount.receive(std::span(bytes.data(), 3), 0), "");
    EXPECT_EQ(mount.receive(std::span(bytes.data() + 3, 5), 0), "#");
    EXPECT_EQ(mount.commands().back(), "P\\03\\11\\06\\00<\\00\\00");
}

TEST(MountSimulator, Lx200RateMultipliesTheSpeed) {
    MountSimulator mount;
    // Rate and move are joined without "~". One second at 4 x 5 pixels per second gives the 20
    // pixels.
    send(mount, "#:RC##:Me#", 0);
    send(mount, "#:Q#", 1);
    EXPECT_NEAR(mount.offsetAt(5).x, 20.0, 1e-9);  // centring: four times the guide rate
}

TEST(MountSimulator, RelaysMoveWhileTheirBitIsPulled) {
    MountSimulator mount;
    RelayWiring wiring;
    wiring.activeLow = true;
    mount.relayPins(0xFF, wiring, 0.0);         // all released
    mount.relayPins(0x7F, wiring, 1.0);         // north (bit 7 low)
    // The mask clears bits 5 and 7 together (0x5F), so bit 5 is east. North is held from 1.0 to
    // 2.5, 1.5 s x 5 = 7.5 pixels; east from 2.0 to 2.5, 0.5 s x 5 = 2.5 pixels.
    mount.relayPins(0xDF & 0x7F, wiring, 2.0);  // north and east
    mount.relayPins(0xFF, wiring, 2.5);
    mount.relayPins(0xFF, wiring, 3.0);  // no change, no command
    EXPECT_NEAR(mount.offsetAt(9).y, 7.5, 1e-9);
    EXPECT_NEAR(mount.offsetAt(9).x, 2.5, 1e-9);
    // Five calls leave three entries: the first call finds all relays released already and the
    // last repeats the state before it.
    EXPECT_EQ(mount.commands(), (std::vector<std::string>{"relays n", "relays ne", "relays -"}));
}

TEST(MountSimulator, SilentMountTakesCommandsButNeverAnswers) {
    MountSimulator mount({5.0, true, 'P'});
    EXPECT_EQ(send(mount, "N1\r\n", 0), "");
    // The command is still obeyed; only the answer is held back.
    EXPECT_TRUE(mount.moving());
}

TEST(MountSimulator, TrackingErrorRunsFromTheFirstByteAndAWestMoveTakesItOut) {
    MountSimulatorOptions options;
    options.trackingErrorPixelsPerSecond = 1.0;
    MountSimulator mount(options);
    EXPECT_NEAR(mount.offsetAt(10).x, 0.0, 1e-9);  // nobody has spoken to it yet
    // A stop command serves as the first byte because it starts no move of its own. The creep
    // counts from second 10, so second 14 shows 4 pixels.
    send(mount, "#:Q#", 10);
    EXPECT_NEAR(mount.offsetAt(14).x, 4.0, 1e-9);
    // One second west at the guide rate of 5 pixels per second undoes five seconds of creep.
    send(mount, "#:Mw#", 14);
    send(mount, "#:Qw#", 15);
    EXPECT_NEAR(mount.offsetAt(15).x, 0.0, 1e-9);
    EXPECT_NEAR(mount.offsetAt(15).y, 0.0, 1e-9);
}

}  // namespace
}  // namespace nj::guiding
