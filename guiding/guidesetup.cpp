/*
 * Carries the autoguiding settings into the dialog's controls and back. guideSetupDialogFrom
 * presets a dialog from the settings; once it is accepted, confirmGuideSetup writes it into them,
 * rebuilds the guide commands and logs one line. Port choices and stored port values are
 * translated by guidePortValue and guidePortChoice, which must stay inverse to each other.
 * Messages never roll anything back: fields stored before a message stay stored.
 */
#include "guiding/guidesetup.h"

#include <cstdio>

#include "ports/portnames.h"

namespace nj::guiding {

namespace {

// In the order of choices 6, 7 and 8; both port conversions index it with an offset of 6.
constexpr std::array<int, 3> lptAddresses = {ports::lpt1Address, ports::lpt2Address,
                                             ports::lpt3Address};

char flag(bool on) {
    return on ? 'x' : ' ';
}

}  // namespace

const char* guidePortLabel(int choice) {
    static constexpr const char* labels[guidePortChoices] = {
        "Com 1", "Com 2", "Com 3", "Com 4", "Com 5", "Com 6", "LPT1", "LPT2", "LPT3", "INDI"};
    return choice >= 0 && choice < guidePortChoices ? labels[choice] : "";
}

int guidePortValue(int choice) {
    // INDI goes first because choice 9 also passes the next test and would read lptAddresses[3],
    // past the end.
    if (choice == indiPortChoice) return ports::indiGuidePort;
    if (choice >= 6 && choice < guidePortChoices) return lptAddresses[choice - 6];
    // COM values count from 0, so Com 1 is 0, which is also the result for a choice out of range.
    return choice >= 0 && choice < 6 ? choice : 0;
}

int guidePortChoice(int guideComPort) {
    if (guideComPort >= 0 && guideComPort <= 5) return guideComPort;
    if (guideComPort == ports::indiGuidePort) return indiPortChoice;
    for (int i = 0; i < 3; ++i)
        if (guideComPort == lptAddresses[i]) return 6 + i;
    return -1;
}

std::string indiTelescopeListingText(bool answered, std::size_t telescopes,
                                     const std::string& server) {
    // Tested before the count, so that no telescopes is reported only for a server that answered.
    if (!answered) return "The INDI server " + server + " does not answer.";
    if (telescopes == 0) return "The INDI server " + server + " has no telescope.";
    return std::to_string(telescopes) + (telescopes == 1 ? " telescope on " : " telescopes on ") +
           server;
}

std::string GuideSetupDialog::orientationTitle() const {
    return mirror ? "Image:mirror" : "Image:normal";
}

// Each row puts N on the button that sets that rotation: rotation 1 gives W, E, S, N, with north
// on the right. Mirroring swaps E and W in the row, and the mask keeps the index in 0..3.
std::array<char, 4> GuideSetupDialog::orientationLabels() const {
    // Bottom, top, left, right.
    static constexpr std::array<std::array<char, 4>, 4> normal = {
        {{'S', 'N', 'E', 'W'}, {'W', 'E', 'S', 'N'}, {'N', 'S', 'W', 'E'}, {'E', 'W', 'N', 'S'}}};
    static constexpr std::array<std::array<char, 4>, 4> mirrored = {
        {{'S', 'N', 'W', 'E'}, {'E', 'W', 'S', 'N'}, {'N', 'S', 'E', 'W'}, {'W', 'E', 'N', 'S'}}};
    return mirror ? mirrored[rotation & 3] : normal[rotation & 3];
}

std::string pinTextOf(const GuideSettings& settings) {
    std::string text = "xxxxxxxx";
    // Pin 7 lands at position 0 and pin 0 at position 7. If two directions share a pin, the later
    // letter replaces the earlier one, and confirming that text reports the earlier direction as
    // missing.
    text[7 - (settings.northPin & 7)] = 'n';
    text[7 - (settings.southPin & 7)] = 's';
    text[7 - (settings.eastPin & 7)] = 'e';
    text[7 - (settings.westPin & 7)] = 'w';
    return text;
}

GuideSetupDialog guideSetupDialogFrom(const GuideSettings& s) {
    GuideSetupDialog d;
    // An address without a radio button comes back as -1 and is shown as choice 0, Com 1.
    d.portChoice = std::max(0, guidePortChoice(s.guideComPort));
    d.mirror = s.guideMirror;
    d.rotation = s.guideRotation & 3;
    d.minImpulse = s.minImpulse;
    d.defaultImpulse = s.defaultImpulse;
    d.maxImpulse = s.maxImpulse;
    d.impulsesInFrames = s.impulsesInFrames;
    d.serialFormat = s.serialFormat;
    d.pinText = pinTextOf(s);
    d.activeLow = s.activeLow;
    d.losmandy = s.losmandy;
    d.indiServer = s.indiMountServer;
    d.indiDevice = s.indiMountDevice;
    return d;
}

void confirmGuideSetup(const GuideSetupDialog& d, GuideSettings& s,
                       const GuideSetupContext& context) {
    // Only COM choices are stored here; LPT and INDI choices keep the old port until their own
    // branches below set it.
    s.guideComPort = d.portChoice >= 0 && d.portChoice < 6 ? d.portChoice : s.guideComPort;
    s.guideMirror = d.mirror;
    s.guideRotation = d.rotation & 3;
    s.minImpulse = d.minImpulse;
    s.defaultImpulse = d.defaultImpulse;
    s.maxImpulse = d.maxImpulse;
    s.impulsesInFrames = d.impulsesInFrames;
    s.serialFormat = d.serialFormat;
    s.losmandy = d.losmandy;
    // The same condition under which losmandyShown is false, so a tick left on a control that is
    // no longer shown is not stored.
    if (!d.parallelPort() && !d.indiPort() && d.serialFormat == formatLx200) s.losmandy = false;
    if (d.indiPort()) {
        s.guideComPort = ports::indiGuidePort;
        s.indiMountServer = d.indiServer.empty() ? sources::defaultIndiServer : d.indiServer;
        s.indiMountDevice = d.indiDevice;
    }

    // The LPT branch fixes the format to formatLx200 whatever the dialog holds, and it alone
    // stores activeLow; other ports leave that setting as it was.
    if (d.parallelPort()) {
        s.serialFormat = formatLx200;
        s.guideComPort = guidePortValue(d.portChoice);
        s.activeLow = d.activeLow;
        // The length is checked first because the loop below reads positions 0 to 7.
        if (d.pinText.size() != 8) {
            context.prompts.message(
                "The number of entries in the Parallel port guiding pins allocation is not "
                "8.\nRepeat setup");
        } else {
            struct Relay {
                char letter;
                const char* name;
                int bit = -1;
            };
            std::array<Relay, 4> relays = {
                {{'n', "north"}, {'s', "south"}, {'e', "east"}, {'w', "west"}}};
            // Reverses pinTextOf: "nsewxxxx" gives north 7, south 6, east 5 and west 4. A repeated
            // letter takes its last position, and capitals do not match.
            for (int i = 0; i < 8; ++i)
                for (Relay& relay : relays)
                    if (d.pinText[i] == relay.letter) relay.bit = 7 - i;
            bool complete = true;
            for (const Relay& relay : relays) {
                if (relay.bit >= 0) continue;
                complete = false;
                context.prompts.message(std::string("There is no designator '") + relay.letter +
                                        "', for guiding to the " + relay.name +
                                        ", in your pin list.\nRepeat setup");
            }
            // The four pins are stored together or not at all, so one missing letter keeps the
            // previous set.
            if (complete) {
                s.northPin = relays[0].bit;
                s.southPin = relays[1].bit;
                s.eastPin = relays[2].bit;
                s.westPin = relays[3].bit;
                // A conflict needs the same port as well as a shared bit. With east on bit 5, a
                // camera mask of 0x20 names the east pin; the pins stay stored.
                if (s.guideComPort == context.cameraPort && (s.guideMask() & context.cameraMask)) {
                    for (const Relay& relay : relays)
                        if (context.cameraMask & (1u << relay.bit))
                            context.prompts.message(std::string("The ") + relay.name +
                                                    " pin may conflict with a camera control "
                                                    "pin.\nCheck your settings");
                }
            }
        }
    }

    // Equal values pass; only a break in minimum <= default <= maximum warns.
    if (s.defaultImpulse < s.minImpulse || s.maxImpulse < s.minImpulse ||
        s.maxImpulse < s.defaultImpulse)
        context.prompts.message("Warning! The impulse values are inconsistent with each other");
    if (s.impulsesInFrames && s.maxImpulse > 20)
        context.prompts.message(
            "Warning! The maximum pulse length seems rather long, measured in frames");
    if (!s.impulsesInFrames && s.maxImpulse > 1000)
        context.prompts.message(
            "Warning! It may be more efficient to count impulses in frames for guiding impulses "
            "longer than one second");

    // Must follow the branches above, since the LPT one may have changed serialFormat.
    s.guideCommands = buildGuideCommands(s.serialFormat, s.guideMirror, s.guideRotation);

    char line[200];
    // The pin text is printed as typed, even when it was refused, and can have any length;
    // snprintf cuts the line at 199 characters.
    std::snprintf(line, sizeof line,
                  "Autoguide setup: Mir[%c] Rot[%d] Min[%d] Def[%d] Max[%d] Imp[%d] Low[%c] "
                  "Pin[%s] Ser[%d] Los[%c]",
                  flag(s.guideMirror), s.guideRotation, s.minImpulse, s.defaultImpulse,
                  s.maxImpulse, s.impulsesInFrames ? 1 : 0, flag(s.activeLow), d.pinText.c_str(),
                  s.serialFormat, flag(s.losmandy));
    context.log.statusLog(line);
}

}  // namespace nj::guiding
