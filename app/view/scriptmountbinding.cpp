#include "app/view/scriptmountbinding.h"

#include "app/view/nightjarview.h"
#include "common/textformat.h"
#include "guiding/mountsender.h"

namespace nj::app {

namespace {

constexpr const char* readFailedText =
    "Read failed reading from telescope.  Please check connection and port number in script.";
constexpr const char* slewNoReplyText =
    "No response from telescope after MS command.  Please check connection and port number in "
    "script.";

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

std::string refusedText(const std::string& reply) {
    return "Scope cannot do requested move [" + reply + "]";
}

// One goto step: the request, then the mount's one-byte consent ("1").
void coordinateStep(CNightjarView& view, const std::string& request, const char* refusedFormat,
                    const char* noReplyText) {
    const guiding::MountReply reply = guiding::mountExchange(view.scopePort.get(), request, 1);
    switch (reply.status) {
        case guiding::MountReplyStatus::answered:
            if (reply.bytes[0] != '1')
                view.host().message(common::format(refusedFormat, reply.bytes[0]));
            break;
        case guiding::MountReplyStatus::noReply:
            view.host().message(noReplyText);
            break;
        case guiding::MountReplyStatus::readFailed:
        case guiding::MountReplyStatus::notOpen:
            view.host().message(readFailedText);
            break;
    }
}

}  // namespace

bool ScriptMountBinding::openPort(int number) {
    view_.guideSettings.guideComPort = number - 1;
    if (!view_.openMountPort(number)) return false;
    // The mount answers ACK with its alignment mode.
    const guiding::MountReply reply = guiding::mountExchange(view_.scopePort.get(), "\x06", 1);
    if (reply.status == guiding::MountReplyStatus::answered) {
        switch (reply.bytes[0]) {
            case 'A':
                view_.display.titleText = "Nightjar - script - altaz";
                break;
            case 'G':
                view_.display.titleText = "Nightjar - script - equatorial";
                break;
            case 'L':
                view_.display.titleText = "Nightjar - script - land";
                break;
            case 'P':
                view_.display.titleText = "Nightjar - script - polar";
                break;
            default:
                break;
        }
    } else if (reply.status == guiding::MountReplyStatus::noReply) {
        view_.host().message(
            "No response from telescope.  Please check connectiond port number in script.");
    } else {
        view_.host().message(
            "Read failed reading from telescope.  Please check connectiond port number in "
            "script.");
    }
    return true;
}

void ScriptMountBinding::closePort() {
    view_.closeMountPort();
}

bool ScriptMountBinding::portOpen() const {
    return view_.scopePort != nullptr || view_.guideSettings.indi();
}

void ScriptMountBinding::gotoExchange(const scripting::GotoCommands& commands, bool altAz) {
    if (!view_.scopePort && view_.guideSettings.indi())
        indiGoto(commands, altAz);
    else
        serialGoto(commands, altAz);
}

void ScriptMountBinding::serialGoto(const scripting::GotoCommands& commands, bool altAz) {
    // Every step is sent whatever the replies before it were.
    coordinateStep(view_, commands.first,
                   altAz ? "Scope did not OK Alt [%c]" : "Scope did not OK RA [%c]",
                   firstNoReplyText(altAz));
    coordinateStep(view_, commands.second,
                   altAz ? "Scope did not OK Az [%c]" : "Scope did not OK Dec [%c]",
                   secondNoReplyText(altAz));
    const guiding::MountReply reply =
        guiding::mountExchange(view_.scopePort.get(), commands.slew, 40);
    switch (reply.status) {
        case guiding::MountReplyStatus::answered:
            if (reply.bytes[0] != '0') view_.host().message(refusedText(reply.bytes));
            break;
        case guiding::MountReplyStatus::noReply:
            view_.host().message(slewNoReplyText);
            break;
        case guiding::MountReplyStatus::readFailed:
        case guiding::MountReplyStatus::notOpen:
            view_.host().message(readFailedText);
            break;
    }
}

// The telescope takes both coordinates at once and answers the slew as a
// whole. One it cannot reach is silent at every step, as a serial mount
// that does not answer is.
void ScriptMountBinding::indiGoto(const scripting::GotoCommands& commands, bool altAz) {
    guiding::IndiMount* mount = view_.connectIndiMount();
    guiding::IndiTelescope* telescope = mount ? mount->telescope() : nullptr;
    if (!telescope) {
        view_.host().message(firstNoReplyText(altAz));
        view_.host().message(secondNoReplyText(altAz));
        view_.host().message(slewNoReplyText);
        return;
    }
    if (altAz && !telescope->offers("HORIZONTAL_COORD")) {
        view_.host().message(refusedText("the telescope takes no altitude and azimuth"));
        return;
    }
    const guiding::IndiRequest request =
        altAz ? telescope->gotoHorizontal(commands.firstValue, commands.secondValue)
              : telescope->gotoEquatorial(commands.firstValue, commands.secondValue);
    switch (mount->await(request, guiding::IndiAnswer::accepted, guiding::indiAnswerLimitMs)) {
        case guiding::IndiAnswer::accepted:
        case guiding::IndiAnswer::done:
            view_.host().statusLog(common::format(
                altAz ? "INDI goto: ALT %.4f AZ %.4f" : "INDI goto: RA %.5f DEC %.4f",
                commands.firstValue, commands.secondValue));
            break;
        case guiding::IndiAnswer::refused: {
            const std::string said = telescope->lastMessage();
            view_.host().message(refusedText(said.empty() ? "Alert" : said));
            break;
        }
        case guiding::IndiAnswer::pending:
        case guiding::IndiAnswer::lost:
            view_.host().message(slewNoReplyText);
            break;
    }
}

void ScriptMountBinding::setAutoguide(bool on) {
    if (view_.autoguider.state.autoguideOn != on) view_.autoguider.toggleAutoguide();
}

void ScriptMountBinding::takeNextGuideStarFromImage() {
    view_.guideStarFromImage = true;
}

}  // namespace nj::app
