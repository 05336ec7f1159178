/*
 * Carries out script mount commands on the shared serial port or an INDI telescope. gotoExchange
 * picks the route: serialGoto sends two coordinate requests and a slew and judges the reply to
 * each, while indiGoto hands over both numeric values at once and waits for a single answer.
 * Failures on both routes reach the user as messages, not as return values. The port, settings,
 * title and guide flag belong to the parts passed in, so changes made here are seen by the rest of
 * the program.
 */
#include "app/view/scriptmountbinding.h"

#include "common/textformat.h"
#include "guiding/mountsender.h"

namespace nj::app {

namespace {

// Used both when a read fails and when the port is not open.
constexpr const char* readFailedText =
    "Read failed reading from telescope.  Please check connection and port number in script.";
constexpr const char* slewNoReplyText =
    "No response from telescope after MS command.  Please check connection and port number in "
    "script.";

// Wording for the first coordinate of a goto: altitude when altAz is true, otherwise right
// ascension.
const char* firstNoReplyText(bool altAz) {
    return altAz ? "No response from telescope after Sa command.  Please check connection and "
                   "port number in script."
                 : "No response from telescope after Sr command.  Please check connection and "
                   "port number in script.";
}

const char* secondNoReplyText(bool altAz) {
    return altAz ? "No response from telescope after Az command.  Please check connection and "
                   "port number in script."
                 : "No response from telescope after Dec command.  Please check connection and "
                   "port number in script.";
}

// The brackets hold either the mount's own reply or a reason worded here, so serial and INDI
// refusals read alike.
std::string refusedText(const std::string& reply) {
    return "Scope cannot do requested move [" + reply + "]";
}

}  // namespace

// refusedFormat must hold exactly one %c, which receives the byte the mount sent. A reply of '0'
// with "Scope did not OK RA [%c]" gives "Scope did not OK RA [0]". Nothing is returned, so the
// caller cannot tell a refusal from consent.
void ScriptMountBinding::coordinateStep(const std::string& request, const char* refusedFormat,
                                        const char* noReplyText) {
    const guiding::MountReply reply = guiding::mountExchange(p_.ports.mountPort(), request, 1);
    switch (reply.status) {
        case guiding::MountReplyStatus::answered:
            // Consent is silent; a first byte other than '1' counts as a refusal.
            if (reply.bytes[0] != '1')
                p_.prompts.message(common::format(refusedFormat, reply.bytes[0]));
            break;
        case guiding::MountReplyStatus::noReply:
            p_.prompts.message(noReplyText);
            break;
        case guiding::MountReplyStatus::readFailed:
        case guiding::MountReplyStatus::notOpen:
            p_.prompts.message(readFailedText);
            break;
    }
}

// Returns whether the port opened, not whether a mount answered on it. The alignment query
// afterwards only sets the title or shows a message.
bool ScriptMountBinding::openPort(int number) {
    // The setting counts ports from zero while scripts count from one, so COM3 is stored as 2. It
    // is stored before the open and keeps the new number even if that fails; openMountPort still
    // takes the script's number.
    p_.guideSettings.guideComPort = number - 1;
    if (!p_.ports.openMountPort(number)) return false;
    // The mount answers ACK with its alignment mode.
    const guiding::MountReply reply = guiding::mountExchange(p_.ports.mountPort(), "\x06", 1);
    if (reply.status == guiding::MountReplyStatus::answered) {
        switch (reply.bytes[0]) {
            case 'A':
                p_.titleText = "Nightjar - script - altaz";
                break;
            case 'G':
                p_.titleText = "Nightjar - script - equatorial";
                break;
            case 'L':
                p_.titleText = "Nightjar - script - land";
                break;
            case 'P':
                p_.titleText = "Nightjar - script - polar";
                break;
            // An unknown alignment byte leaves the title as it was, without a message.
            default:
                break;
        }
    } else if (reply.status == guiding::MountReplyStatus::noReply) {
        p_.prompts.message(
            "No response from telescope.  Please check connectiond port number in script.");
    } else {
        p_.prompts.message(
            "Read failed reading from telescope.  Please check connectiond port number in "
            "script.");
    }
    // A silent mount has already been reported above, and the port stays open for the commands
    // that follow.
    return true;
}

void ScriptMountBinding::closePort() {
    p_.ports.closeMountPort();
}

bool ScriptMountBinding::portOpen() const {
    // With INDI there is no serial port to hold, so choosing it counts as open; no connection is
    // tried here.
    return p_.ports.mountPort() != nullptr || p_.guideSettings.indi();
}

void ScriptMountBinding::gotoExchange(const scripting::GotoCommands& commands, bool altAz) {
    // An open serial port wins even when INDI is selected. With neither a port nor INDI the serial
    // route runs as well.
    if (!p_.ports.mountPort() && p_.guideSettings.indi())
        indiGoto(commands, altAz);
    else
        serialGoto(commands, altAz);
}

void ScriptMountBinding::serialGoto(const scripting::GotoCommands& commands, bool altAz) {
    // Every step is sent whatever the replies before it were.
    coordinateStep(commands.first, altAz ? "Scope did not OK Alt [%c]" : "Scope did not OK RA [%c]",
                   firstNoReplyText(altAz));
    // Swapping the two steps would pair each request with the wrong messages: first is altitude or
    // RA, second is azimuth or Dec.
    coordinateStep(commands.second,
                   altAz ? "Scope did not OK Az [%c]" : "Scope did not OK Dec [%c]",
                   secondNoReplyText(altAz));
    const guiding::MountReply reply =
        guiding::mountExchange(p_.ports.mountPort(), commands.slew, 40);
    switch (reply.status) {
        case guiding::MountReplyStatus::answered:
            // The slew reply reads the other way round from a coordinate step: here '0' means the
            // move was taken. Another first byte is a refusal, and the whole reply is quoted, so
            // "1Low" shows as "Scope cannot do requested move [1Low]".
            if (reply.bytes[0] != '0') p_.prompts.message(refusedText(reply.bytes));
            break;
        case guiding::MountReplyStatus::noReply:
            p_.prompts.message(slewNoReplyText);
            break;
        case guiding::MountReplyStatus::readFailed:
        case guiding::MountReplyStatus::notOpen:
            p_.prompts.message(readFailedText);
            break;
    }
}

// The telescope takes both coordinates at once and answers the slew as a
// whole. One it cannot reach is silent at every step, as a serial mount
// that does not answer is.
void ScriptMountBinding::indiGoto(const scripting::GotoCommands& commands, bool altAz) {
    // Null when INDI is not the chosen guide port or its server does not answer. A connected mount
    // may still have no telescope, so both cases end in the one test below.
    guiding::IndiMount* mount = p_.ports.connectIndiMount();
    guiding::IndiTelescope* telescope = mount ? mount->telescope() : nullptr;
    if (!telescope) {
        p_.prompts.message(firstNoReplyText(altAz));
        p_.prompts.message(secondNoReplyText(altAz));
        p_.prompts.message(slewNoReplyText);
        return;
    }
    // Checked before anything is sent. The equatorial goto has no such check and relies on the
    // answer to the request.
    if (altAz && !telescope->offers("HORIZONTAL_COORD")) {
        p_.prompts.message(refusedText("the telescope takes no altitude and azimuth"));
        return;
    }
    // The request is kept because both the wait and the search for the telescope's message refer
    // to it.
    const guiding::IndiRequest request =
        altAz ? telescope->gotoHorizontal(commands.firstValue, commands.secondValue)
              : telescope->gotoEquatorial(commands.firstValue, commands.secondValue);
    // Waits for acceptance, not for the end of the slew, so a long move does not hold up the
    // script here. A telescope that has already finished answers done, which counts as success
    // too.
    switch (mount->await(request, guiding::IndiAnswer::accepted, guiding::indiAnswerLimitMs)) {
        case guiding::IndiAnswer::accepted:
        case guiding::IndiAnswer::done:
            p_.log.statusLog(common::format(
                altAz ? "INDI goto: ALT %.4f AZ %.4f" : "INDI goto: RA %.5f DEC %.4f",
                commands.firstValue, commands.secondValue));
            break;
        case guiding::IndiAnswer::refused: {
            // Only messages since this request are asked for, so that an older one is not shown as
            // the reason. Without one, "Alert" keeps the brackets from being empty.
            const std::string said = telescope->messageSince(request);
            p_.prompts.message(refusedText(said.empty() ? "Alert" : said));
            break;
        }
        // Still undecided at the time limit and a lost connection are both reported as no reply to
        // the slew.
        case guiding::IndiAnswer::pending:
        case guiding::IndiAnswer::lost:
            p_.prompts.message(slewNoReplyText);
            break;
    }
}

void ScriptMountBinding::setAutoguide(bool on) {
    // The autoguider offers a toggle, so the state is compared first; otherwise asking twice for
    // "on" would turn guiding off again.
    if (p_.autoguider.state.autoguideOn != on) p_.autoguider.toggleAutoguide();
}

void ScriptMountBinding::takeNextGuideStarFromImage() {
    // Only a request is recorded here; the star is searched for at the next reference selection.
    p_.guideStarFromImage = true;
}

}  // namespace nj::app
