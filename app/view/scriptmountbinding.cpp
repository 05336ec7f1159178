/*
 * Runs the mount commands of scripts over the serial port that the view shares with its other
 * users. Opening stores the port number, opens the port and asks the mount for its alignment mode;
 * a goto then sends two coordinates and a slew command, each as one request with one reply.
 * Problems in an exchange are shown as host messages and do not stop the sequence or reach the
 * caller.
 */
#include "app/view/scriptmountbinding.h"

#include "app/view/nightjarview.h"
#include "common/textformat.h"
#include "guiding/mountsender.h"

namespace nj::app {

namespace {

constexpr const char* readFailedText =
    "Read failed reading from telescope.  Please check connection and port number in script.";

// One goto step: the request, then the mount's one-byte consent ("1").
void coordinateStep(CNightjarView& view, const std::string& request, const char* refusedFormat,
                    const char* noReplyText) {
    // One byte is requested because the consent is a single character; reply.bytes is read only in
    // the answered case, where there is a byte to look at.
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
        // A port that is not open gets the same text as a failed read, since the advice to the
        // user is the same.
        case guiding::MountReplyStatus::notOpen:
            view.host().message(readFailedText);
            break;
    }
}

}  // namespace

bool ScriptMountBinding::openPort(int number) {
    // Scripts count ports from 1 and the setting counts from 0, so port 3 is stored as 2. It is
    // stored before the attempt and therefore changes even if opening fails.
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
            // An unknown mode letter leaves the title as it was and raises no message.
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
    // The result tells whether the port was opened, not whether the mount replied: after a silent
    // mount the port stays open and the script goes on.
    return true;
}

void ScriptMountBinding::closePort() {
    view_.closeMountPort();
}

bool ScriptMountBinding::portOpen() const {
    // The shared port pointer is itself the open state; no separate flag has to be kept in step.
    return view_.scopePort != nullptr;
}

// The caller supplies complete request strings; altAz merely selects the wording of the messages
// for the two coordinate steps. Each of the three steps can raise its own message, so one failed
// goto may show several.
void ScriptMountBinding::gotoExchange(const std::string& first, const std::string& second,
                                      const std::string& slew, bool altAz) {
    // Every step is sent whatever the replies before it were.
    coordinateStep(view_, first, altAz ? "Scope did not OK Alt [%c]" : "Scope did not OK RA [%c]",
                   altAz ? "No response from telescope after Sa command.  Please check "
                           "connection and port number in script."
                         : "No response from telescope after Sr command.  Please check "
                           "connection and port number in script.");
    coordinateStep(view_, second, altAz ? "Scope did not OK Az [%c]" : "Scope did not OK Dec [%c]",
                   altAz ? "No response from telescope after Az command.  Please check "
                           "connection and port number in script."
                         : "No response from telescope after Dec command.  Please check "
                           "connection and port number in script.");
    // Up to 40 bytes are asked for, not 1, so that an explanation following the first character
    // can be shown as well.
    const guiding::MountReply reply = guiding::mountExchange(view_.scopePort.get(), slew, 40);
    switch (reply.status) {
        case guiding::MountReplyStatus::answered:
            // The meaning is reversed from the coordinate steps: here '0' is acceptance. A reply
            // starting with '1' is shown whole between the brackets.
            if (reply.bytes[0] != '0')
                view_.host().message("Scope cannot do requested move [" + reply.bytes + "]");
            break;
        case guiding::MountReplyStatus::noReply:
            view_.host().message(
                "No response from telescope after MS command.  Please check connection and port "
                "number in script.");
            break;
        case guiding::MountReplyStatus::readFailed:
        case guiding::MountReplyStatus::notOpen:
            view_.host().message(readFailedText);
            break;
    }
}

void ScriptMountBinding::setAutoguide(bool on) {
    // The autoguider is switched by a toggle, so the state is compared first; otherwise asking for
    // "on" twice would turn guiding off.
    if (view_.autoguider.state.autoguideOn != on) view_.autoguider.toggleAutoguide();
}

void ScriptMountBinding::takeNextGuideStarFromImage() {
    // This just sets a flag on the view; no star is chosen during the call.
    view_.guideStarFromImage = true;
}

}  // namespace nj::app
