#include "app/view/scriptmountbinding.h"

#include "common/textformat.h"
#include "guiding/mountsender.h"

namespace nj::app {

namespace {

constexpr const char* readFailedText =
    "Read failed reading from telescope.  Please check connection and port number in script.";

}  // namespace

void ScriptMountBinding::coordinateStep(const std::string& request, const char* refusedFormat,
                                        const char* noReplyText) {
    const guiding::MountReply reply = guiding::mountExchange(p_.ports.mountPort(), request, 1);
    switch (reply.status) {
        case guiding::MountReplyStatus::answered:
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

bool ScriptMountBinding::openPort(int number) {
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
    return true;
}

void ScriptMountBinding::closePort() {
    p_.ports.closeMountPort();
}

bool ScriptMountBinding::portOpen() const {
    return p_.ports.mountPort() != nullptr;
}

void ScriptMountBinding::gotoExchange(const std::string& first, const std::string& second,
                                      const std::string& slew, bool altAz) {
    // Every step is sent whatever the replies before it were.
    coordinateStep(first, altAz ? "Scope did not OK Alt [%c]" : "Scope did not OK RA [%c]",
                   altAz ? "No response from telescope after Sa command.  Please check "
                           "connection and port number in script."
                         : "No response from telescope after Sr command.  Please check "
                           "connection and port number in script.");
    coordinateStep(second, altAz ? "Scope did not OK Az [%c]" : "Scope did not OK Dec [%c]",
                   altAz ? "No response from telescope after Az command.  Please check "
                           "connection and port number in script."
                         : "No response from telescope after Dec command.  Please check "
                           "connection and port number in script.");
    const guiding::MountReply reply = guiding::mountExchange(p_.ports.mountPort(), slew, 40);
    switch (reply.status) {
        case guiding::MountReplyStatus::answered:
            if (reply.bytes[0] != '0')
                p_.prompts.message("Scope cannot do requested move [" + reply.bytes + "]");
            break;
        case guiding::MountReplyStatus::noReply:
            p_.prompts.message(
                "No response from telescope after MS command.  Please check connection and port "
                "number in script.");
            break;
        case guiding::MountReplyStatus::readFailed:
        case guiding::MountReplyStatus::notOpen:
            p_.prompts.message(readFailedText);
            break;
    }
}

void ScriptMountBinding::setAutoguide(bool on) {
    if (p_.autoguider.state.autoguideOn != on) p_.autoguider.toggleAutoguide();
}

void ScriptMountBinding::takeNextGuideStarFromImage() {
    p_.guideStarFromImage = true;
}

}  // namespace nj::app
