/*
 * Builds the text a mount is driven with, in three command sets, as tables for guiding and for the
 * scope pad. compassCommand gives the move for a direction, correctionDirections says which
 * direction answers a shift in the image, and buildGuideCommands joins the two into slots 0 to 3.
 * A format outside the known range is treated as LX200, through clampFormat. No function keeps
 * state that changes between calls.
 */
#include "guiding/commandsets.h"

#include <cstdio>

namespace nj::guiding {

namespace {

// Tracking off, then the moves; the tracking rate is half the "West" rate.
constexpr const char* nexStarTrackingOff = "T\\00";
constexpr int nexStarTrackingRate = 0x3C;

int clampFormat(int format) {
    return format >= 0 && format < mountFormatCount ? format : 0;
}

// The message starts with tracking off, so the motor rates after it must supply the tracking
// themselves. An empty dec leaves the Dec motor out.
std::string nexStar(const std::string& ra, const std::string& dec = {}) {
    std::string text = std::string(nexStarTrackingOff) + "~" + ra;
    if (!dec.empty()) text += "~" + dec;
    return text;
}

}  // namespace

std::string nexStarRate(int motor, bool positive, int rate) {
    char text[40];
    // Each byte is written as a backslash and two hex digits, the rate's high byte first: RA,
    // positive, 0x12C ends in \10\06\01\2C\00\00. The eight bytes take 24 characters, which fits
    // the buffer.
    std::snprintf(text, sizeof text, "\\50\\03\\%02X\\%02X\\%02X\\%02X\\00\\00", motor & 0xFF,
                  positive ? 0x06 : 0x07, (rate >> 8) & 0xFF, rate & 0xFF);
    return text;
}

std::string compassCommand(int format, Compass direction) {
    // Rows follow MountFormat and columns follow Compass: north, south, east, west. For NexStar
    // the RA motor keeps the tracking rate during a Dec move, stands still for east and runs at
    // twice that rate for west.
    static const std::array<std::array<std::string, 4>, 3> table = {{
        {"#:Mn#", "#:Ms#", "#:Me#", "#:Mw#"},
        {"N1\r\n", "N2\r\n", "N4\r\n", "N3\r\n"},
        {nexStar(nexStarRate(nexStarRaMotor, true, nexStarTrackingRate),
                 nexStarRate(nexStarDecMotor, true, nexStarTrackingRate)),
         nexStar(nexStarRate(nexStarRaMotor, true, nexStarTrackingRate),
                 nexStarRate(nexStarDecMotor, false, nexStarTrackingRate)),
         nexStar(nexStarRate(nexStarRaMotor, false, 0)),
         nexStar(nexStarRate(nexStarRaMotor, true, 2 * nexStarTrackingRate))},
    }};
    return table[clampFormat(format)][static_cast<int>(direction)];
}

bool formatAwaitsAck(int format) {
    return clampFormat(format) != formatLx200;
}

std::string startupStopCommand(int format) {
    switch (clampFormat(format)) {
        case formatK108:
            return "F0\r\n";
        case formatNexStar:
            return nexStar(nexStarRate(nexStarRaMotor, true, nexStarTrackingRate),
                           nexStarRate(nexStarDecMotor, true, 0));
        default:
            return "#:RG##:Q##:Qn##:Qs##:Qe##:Qw#";
    }
}

std::string setupStopCommand(int format) {
    switch (clampFormat(format)) {
        case formatK108:
            return "F0\r\n";
        case formatNexStar:
            return "T\\02";
        default:
            return "#:Q##:Qn##:Qs##:Qe##:Qw#";
    }
}

std::array<Compass, 4> correctionDirections(bool mirror, int rotation) {
    using enum Compass;
    // Left, right, up, down for rotations 0..3.
    static constexpr std::array<std::array<Compass, 4>, 4> normal = {{
        {east, west, north, south},
        {south, north, east, west},
        {west, east, south, north},
        {north, south, west, east},
    }};
    static constexpr std::array<std::array<Compass, 4>, 4> mirrored = {{
        {west, east, north, south},
        {south, north, west, east},
        {east, west, south, north},
        {north, south, east, west},
    }};
    // The mask folds other values into 0..3, so 5 becomes 1 and -1 becomes 3. At rotation 1 a star
    // that moved up is corrected to the east, or to the west when mirrored: mirroring swaps east
    // and west and leaves north and south.
    const int r = rotation & 3;
    return mirror ? mirrored[r] : normal[r];
}

GuideCommandTable loadGuideCommands(int format, bool mirror, int rotation) {
    GuideCommandTable table = buildGuideCommands(format, mirror, rotation);
    // Replaces the stop that buildGuideCommands put in. Only NexStar ends up with a different
    // string; for the other two sets both stops are the same text.
    table.slot[slotStop] = startupStopCommand(format);
    return table;
}

std::string guideStopCommand(int format) {
    // The scope pad may have left an LX200 mount at another rate ("#:RS#"
    // at its fastest): guide pulses must run at the guide rate again.
    const std::string stop = setupStopCommand(format);
    return clampFormat(format) == formatLx200 ? "#:RG#" + stop : stop;
}

GuideCommandTable buildGuideCommands(int format, bool mirror, int rotation) {
    GuideCommandTable table;
    const std::array<Compass, 4> order = correctionDirections(mirror, rotation);
    for (int slot = 0; slot < 4; ++slot) table.slot[slot] = compassCommand(format, order[slot]);
    table.slot[slotStop] = guideStopCommand(format);
    table.awaitAck = formatAwaitsAck(format);
    return table;
}

PadCommandTable padCommands(int format) {
    PadCommandTable pad;
    pad.stop = setupStopCommand(format);
    pad.awaitAck = formatAwaitsAck(format);
    const auto set = [&pad](Compass direction, int speed, std::string text) {
        // Must use the same index as PadCommandTable::move: east at speed 1 is entry 2 * 4 + 1 =
        // 9.
        pad.moves[static_cast<int>(direction) * padSpeedCount + speed] = std::move(text);
    };
    using enum Compass;
    static const std::array<const char*, 4> lx200Rates = {"#:RG#", "#:RC#", "#:RM#", "#:RS#"};
    // Measured against the tracking rate of 60, a speed moves all four directions by the same
    // amount: at speed 2 Dec runs at 120, west at 180 (60 + 120) and east at 60 backwards (60 -
    // 120).
    static constexpr std::array<int, 4> decRates = {0x1E, 0x3C, 0x78, 0x12C};
    static constexpr std::array<int, 4> westRates = {0x5A, 0x78, 0xB4, 0x168};
    // East: slightly slower than tracking, stopped, then backwards.
    static constexpr std::array<int, 4> eastRates = {0x1E, 0x00, 0x3C, 0xF0};
    for (int speed = 0; speed < padSpeedCount; ++speed) {
        for (const Compass direction : {north, south, east, west}) {
            switch (clampFormat(format)) {
                case formatLx200:
                    set(direction, speed,
                        std::string(lx200Rates[speed]) + compassCommand(format, direction));
                    break;
                case formatK108:
                    set(direction, speed, compassCommand(format, direction));
                    break;
                default: {
                    const std::string tracking =
                        nexStarRate(nexStarRaMotor, true, nexStarTrackingRate);
                    if (direction == north || direction == south)
                        set(direction, speed,
                            nexStar(tracking, nexStarRate(nexStarDecMotor, direction == north,
                                                          decRates[speed])));
                    else if (direction == east)
                        set(direction, speed,
                            nexStar(nexStarRate(nexStarRaMotor, speed == 0, eastRates[speed])));
                    else
                        set(direction, speed,
                            nexStar(nexStarRate(nexStarRaMotor, true, westRates[speed])));
                }
            }
        }
    }
    return pad;
}

}  // namespace nj::guiding
