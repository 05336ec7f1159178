#pragma once
// The three command sets a mount is driven with (LX200/WinCTC, K108 and the
// NexStar pass-through messages), as templates: the compass moves, the stop
// strings, the autoguider's table of seven slots and the scope pad's table.
#include <array>
#include <string>

namespace nj::guiding {

// serialFormat: which command set the mount speaks.
enum MountFormat : int { formatLx200 = 0, formatK108 = 1, formatNexStar = 2 };
inline constexpr int mountFormatCount = 3;

enum class Compass { north, south, east, west };

// The start-moving command of a direction ("#:Mn#", "N1\r\n", ...).
std::string compassCommand(int format, Compass direction);
// Whether the set answers every message with "#" (K108, NexStar).
bool formatAwaitsAck(int format);
// The stop of the table loaded at start-up, and of one built by the setup.
std::string startupStopCommand(int format);
std::string setupStopCommand(int format);

// Slots of the autoguider's table.
enum GuideSlot : int {
    slotStarLeft = 0,   // the star moved to smaller x
    slotStarRight = 1,  // to larger x
    slotStarUp = 2,     // to smaller y
    slotStarDown = 3,   // to larger y
    slotRunningX = 4,   // the x-axis command of the correction now running
    slotRunningY = 5,   // the y-axis command of the correction now running
    slotStop = 6,
};

struct GuideCommandTable {
    std::array<std::string, 7> slot;
    bool awaitAck = false;
    bool operator==(const GuideCommandTable&) const = default;
};

// The compass direction that corrects a star that moved left, right, up,
// down, for a mirrored image and north at rotation 0 up, 1 right, 2 down,
// 3 left.
std::array<Compass, 4> correctionDirections(bool mirror, int rotation);

// The table as loaded with the settings: the saved orientation applied at
// once (guiding after a restart must push the way the setup said), with the
// start-up stop.
GuideCommandTable loadGuideCommands(int format, bool mirror = false, int rotation = 0);
// The table as the guiding setup builds it.
GuideCommandTable buildGuideCommands(int format, bool mirror, int rotation);
// The stop of the guiding table (slot 6) as the setup builds it: the pad's
// stop, and for LX200 the guide rate selected first.
std::string guideStopCommand(int format);

// The scope pad: direction (N, S, E, W) x 4 speeds (slowest first).
inline constexpr int padSpeedCount = 4;
struct PadCommandTable {
    std::array<std::string, 16> moves;
    std::string stop;
    bool awaitAck = false;
    const std::string& move(Compass direction, int speed) const {
        return moves[static_cast<int>(direction) * padSpeedCount + speed];
    }
};
PadCommandTable padCommands(int format);

// A NexStar pass-through message in template notation: motor 0x10 (RA) or
// 0x11 (Dec), positive or negative direction, a rate of 0..0xFFFF.
std::string nexStarRate(int motor, bool positive, int rate);
inline constexpr int nexStarRaMotor = 0x10;
inline constexpr int nexStarDecMotor = 0x11;

}  // namespace nj::guiding
