/*
 * Turns the measured drift of a guide star into timed pushes on a telescope mount, through
 * parallel-port relays, serial commands or an INDI telescope. A session runs from startGuiding to
 * stopGuiding; between them guideImageStep measures the shift, picks a correction and sends it.
 * Pulses in milliseconds are waited out inside that step, while pulses in frames are counted down
 * by guideFrameStep. Both steps share the pulse counts and relay pattern in state and the running
 * slots of the command table. A port failure sets failed_, and the send, relay and wait helpers
 * then do nothing until the next startGuiding.
 */
#include "guiding/autoguider.h"

#include <algorithm>

#include "guiding/guidestarsearch.h"
#include "guiding/impulserule.h"

namespace nj::guiding {

namespace {

std::uint8_t bit(int pin) {
    return static_cast<std::uint8_t>(1u << (pin & 7));
}

bool mentions(const std::string& text, const char* name) {
    return text.find(name) != std::string::npos;
}

}  // namespace

Autoguider::Autoguider(host::Host& host, GuideSettings& settings, GuidePorts& ports)
    : host_(host), settings_(settings), ports_(ports), reporter_(host, host) {
    reporter_.showWithoutWaiting = [this](const std::string& text) {
        return showWithoutWaiting && showWithoutWaiting(text);
    };
    state.guideState = settings_.restState();
}

void Autoguider::toggleAutoguide() {
    state.autoguideOn = !state.autoguideOn;
    if (state.autoguideOn && settings_.parallel()) {
        state.guideState = settings_.restState();
        if (ports_.relayAccessNeedsUnlock() && !ports_.unlockRelayAccess()) {
            state.autoguideOn = false;
            host_.message(
                "Until the program can access the parallel port, Autoguiding through the "
                "parallel port is disabled");
        } else {
            ports_.writeRelays(state.guideState);
        }
    }
    host_.statusLog(state.autoguideOn ? "Autoguide on" : "Autoguide off");
}

void Autoguider::startGuiding() {
    session_ = true;
    failed_ = false;
    failureReported_ = false;
    openedSerial_ = false;
    reporter_.reset();
    watch_.reset();
    state.raPulseLeft = 0;
    state.decPulseLeft = 0;
    state.raPulseLength = settings_.defaultImpulse;
    state.decPulseLength = settings_.defaultImpulse;
    indi_ = nullptr;
    lastFrameMs_ = -1;
    frameMs_ = 0;
    if (settings_.parallel()) {
        state.guideState = settings_.restState();
        return;
    }
    if (settings_.indi()) {
        indi_ = ports_.connectIndiMount();
        if (!indi_) reporter_.report({.messages = 1, .unacknowledged = 1});
        return;
    }
    // A port that is already open is used as it is and openedSerial_ stays false, so stopGuiding
    // leaves it open for its other users. guideComPort counts from 0, so 1 opens COM2.
    if (!ports_.mountPort()) openedSerial_ = ports_.openMountPort(settings_.guideComPort + 1);
    if (serialOpen()) stop();
}

// Does nothing without a session, which covers the time after portFailed has ended it. On a serial
// mount the stop has to go out before the port closes.
void Autoguider::stopGuiding() {
    if (!session_) return;
    session_ = false;
    state.raPulseLeft = 0;
    state.decPulseLeft = 0;
    if (settings_.parallel()) {
        state.guideState = settings_.restState();
        writeRelays();
        return;
    }
    // The telescope ends its pulses itself.
    indi_ = nullptr;
    if (serialOpen()) stop();
    if (openedSerial_) ports_.closeMountPort();
    openedSerial_ = false;
}

void Autoguider::useReference(const capture::ReferencePatch& patch) {
    state.autoguideOn = true;
    state.reference = patch;
}

void Autoguider::guideImageStep(const imagefiles::WorkingImage& image,
                                const std::vector<std::int32_t>* dark, int framesPerImage) {
    if (!state.autoguideOn || !state.reference || failed_) return;
    const capture::AlignOffset shift = findGuideShift(image, *state.reference, dark);
    // chooseCorrection sets a count only for an axis that moved, so a leftover from the previous
    // image would otherwise run on an axis that is now on target.
    state.raPulseLeft = 0;
    state.decPulseLeft = 0;
    state.lastGuideDx = shift.dx;
    state.lastGuideDy = shift.dy;
    if (const std::optional<std::string> said = watch_.measured(shift.dx, shift.dy)) notice(*said);
    const GuideCorrection correction = chooseCorrection(shift.dx, shift.dy, framesPerImage);
    if (correction.text.empty()) return;
    if (settings_.indi()) {
        indiCorrection(correction);
        return;
    }
    sendCorrection(correction);
    // Blocks until the pulses end: the longer of the two, or their sum with losmandy set, so 40
    // and 100 take 100 ms or 140 ms.
    if (!settings_.impulsesInFrames && !failed_) timeMilliseconds();
}

// Joins the commands of the shifted axes into one text and copies each to its running slot, where
// the timing steps find it when one axis must be sent alone. With the default table, bx = -3 and
// by = 2 give "#:Me#~#:Ms#", sx = -1 and sy = 1. The table belongs to the settings, so this writes
// into shared data.
GuideCorrection Autoguider::chooseCorrection(int bx, int by, int framesPerImage) {
    std::array<std::string, 7>& table = settings_.guideCommands.slot;
    GuideCorrection c;
    table[slotRunningX].clear();
    table[slotRunningY].clear();
    if (bx != 0) {
        const int chosen = bx < 0 ? slotStarLeft : slotStarRight;
        c.text += table[chosen];
        table[slotRunningX] = table[chosen];
        c.sx = bx < 0 ? -1 : 1;
        state.raPulseLeft = state.raPulseLength;
    }
    if (by != 0) {
        const int chosen = by < 0 ? slotStarUp : slotStarDown;
        if (!c.text.empty()) c.text += "~";
        c.text += table[chosen];
        table[slotRunningY] = table[chosen];
        c.sy = by < 0 ? -1 : 1;
        state.decPulseLeft = state.decPulseLength;
    }
    if (settings_.impulsesInFrames) {
        // A pulse in frames has to run out before the next image resets the counts: with 5 frames
        // per image, a length of 8 is cut to 4.
        state.raPulseLeft = std::min(state.raPulseLeft, framesPerImage - 1);
        state.decPulseLeft = std::min(state.decPulseLeft, framesPerImage - 1);
    }
    // The pulses for this image were taken above, so the adapted lengths count from the next one.
    // Each sign is saved after its adaptImpulse call, which needs the previous sign.
    state.raPulseLength = adaptImpulse(state.raPulseLength, c.sx, state.lastRaSign,
                                       settings_.minImpulse, settings_.maxImpulse);
    state.lastRaSign = c.sx;
    state.decPulseLength = adaptImpulse(state.decPulseLength, c.sy, state.lastDecSign,
                                        settings_.minImpulse, settings_.maxImpulse);
    state.lastDecSign = c.sy;
    return c;
}

void Autoguider::sendCorrection(const GuideCorrection& correction) {
    const std::string& text = correction.text;
    if (settings_.parallel()) {
        // The relay pattern is read out of the command text. With the default pins "#:Me#~#:Mn#"
        // gives eastWest 0x20 and northSouth 0x80, together 0xA0, which is inverted to 0x5F when
        // activeLow is set.
        const std::uint8_t eastWest = (mentions(text, "Me") ? bit(settings_.eastPin) : 0) |
                                      (mentions(text, "Mw") ? bit(settings_.westPin) : 0);
        const std::uint8_t northSouth = (mentions(text, "Mn") ? bit(settings_.northPin) : 0) |
                                        (mentions(text, "Ms") ? bit(settings_.southPin) : 0);
        std::uint8_t pattern = eastWest | northSouth;
        state.pendingRaState = 0;
        if (settings_.losmandy) {
            // Only one axis may run with losmandy: y goes out now and the x pattern is kept in
            // pendingRaState until the y pulse is over. Without a y pulse, x starts at once.
            if (state.decPulseLeft < 1) {
                pattern = eastWest;
            } else {
                pattern = northSouth;
                state.pendingRaState = settings_.activeLow ? eastWest ^ 0xFF : eastWest;
            }
        }
        state.guideState = settings_.activeLow ? pattern ^ 0xFF : pattern;
        writeRelays();
        return;
    }
    if (!serialOpen()) return;
    const std::array<std::string, 7>& table = settings_.guideCommands.slot;
    if (!settings_.losmandy)
        send(text);
    else if (state.decPulseLeft > 0)
        send(table[slotRunningY]);
    else if (state.raPulseLeft > 0)
        send(table[slotRunningX]);
}

void Autoguider::timeMilliseconds() {
    const int r = state.raPulseLeft;
    const int d = state.decPulseLeft;
    const std::array<std::string, 7>& table = settings_.guideCommands.slot;
    if (settings_.parallel()) {
        if (settings_.losmandy) {
            if (d > 0) {
                waitMs(d);
                releaseY();
            }
            if (r > 0) {
                if (d > 0) {
                    state.guideState = state.pendingRaState;
                    writeRelays();
                }
                waitMs(r);
                releaseX();
            }
        } else if (r < d) {
            // Both axes are running already, so the shorter is released first and the longer waits
            // only for the difference: r = 40 and d = 100 wait 40 ms, release x, wait 60 ms,
            // release y.
            waitMs(r);
            releaseX();
            waitMs(d - r);
            releaseY();
        } else {
            waitMs(d);
            releaseY();
            waitMs(r - d);
            releaseX();
        }
        return;
    }
    if (!serialOpen()) return;
    if (settings_.losmandy) {
        if (d > 0) {
            waitMs(d);
            stop();
        }
        if (r > 0) {
            if (d > 0) send(table[slotRunningX]);
            waitMs(r);
            stop();
        }
    } else if (r < d) {
        // Unlike the relays, the stop string ends both axes, so the longer one has to be started
        // again: r = 40 and d = 100 wait 40 ms, stop, send y, wait 60 ms, stop.
        if (r > 0) {
            waitMs(r);
            stop();
        }
        send(table[slotRunningY]);
        waitMs(d - r);
        stop();
    } else {
        if (d > 0) {
            waitMs(d);
            stop();
        }
        send(table[slotRunningX]);
        waitMs(r - d);
        stop();
    }
}

void Autoguider::guideFrameStep() {
    const std::int64_t now = host_.processClockMs();
    // The frame time is taken before the early return because indiPulseMs needs it even when no
    // pulse was running during the last frame.
    if (lastFrameMs_ >= 0) frameMs_ = static_cast<int>(now - lastFrameMs_);
    lastFrameMs_ = now;
    if (!settings_.impulsesInFrames || !state.autoguideOn || !session_ || failed_) return;
    // References, not copies: a stop that fails runs portFailed, which zeroes both counts, and the
    // tests after it must see that.
    int& r = state.raPulseLeft;
    int& d = state.decPulseLeft;
    const std::array<std::string, 7>& table = settings_.guideCommands.slot;
    const bool parallel = settings_.parallel();
    if (settings_.indi()) {
        // The pulses run on the telescope; only the Losmandy x pulse waits
        // here for the y pulse's frames to run out.
        if (!settings_.losmandy) {
            if (r > 0) --r;
            if (d > 0) --d;
        } else if (d > 0) {
            // The y count reaching 0 starts the held-back x pulse, whose own count begins with the
            // next frame. The 0 asks only that the telescope take it.
            if (--d == 0 && r > 0) indiAwait({indiPulse(indiX_, r)}, 0);
        } else if (r > 0) {
            --r;
        }
        return;
    }
    if (!settings_.losmandy) {
        if (r > 0 && --r == 0) {
            if (serialOpen()) {
                stop();
                if (d != 0) send(table[slotRunningY]);
            }
            if (parallel) releaseX();
        }
        if (d > 0 && --d == 0) {
            if (serialOpen()) {
                stop();
                if (r != 0) send(table[slotRunningX]);
            }
            if (parallel) releaseY();
        }
        return;
    }
    if (d > 0 && --d == 0) {
        if (serialOpen()) {
            stop();
            if (r > 0) send(table[slotRunningX]);
        }
        if (parallel) {
            releaseY();
            if (r > 0) {
                state.guideState = state.pendingRaState;
                writeRelays();
            }
        }
    }
    if (d == 0 && r > 0 && --r == 0) {
        if (serialOpen()) stop();
        if (parallel) releaseX();
    }
}

void Autoguider::indiCorrection(const GuideCorrection& correction) {
    if (!indi_ || !indi_->telescope()) {
        reporter_.report({.messages = 1, .unacknowledged = 1});
        return;
    }
    const std::array<Compass, 4> directions =
        correctionDirections(settings_.guideMirror, settings_.guideRotation);
    // An axis with sign 0 also gets a direction here, but its length is 0 below, so no pulse is
    // sent for it.
    indiX_ = directions[correction.sx < 0 ? slotStarLeft : slotStarRight];
    indiY_ = directions[correction.sy < 0 ? slotStarUp : slotStarDown];
    const int r = correction.sx != 0 ? state.raPulseLeft : 0;
    const int d = correction.sy != 0 ? state.decPulseLeft : 0;
    const bool inMs = !settings_.impulsesInFrames;
    if (settings_.losmandy) {
        // The y pulse first; in frames the x pulse follows when its frames
        // have run out.
        if (d > 0) indiAwait({indiPulse(indiY_, d)}, inMs ? indiPulseMs(d) : 0);
        // In milliseconds the first indiAwait returns once the y pulse has ended or gone
        // unanswered, so x can follow here. In frames it asks only for acceptance, and
        // guideFrameStep starts x.
        if (r > 0 && (d == 0 || inMs)) indiAwait({indiPulse(indiX_, r)}, inMs ? indiPulseMs(r) : 0);
        return;
    }
    std::vector<IndiRequest> requests;
    if (r > 0) requests.push_back(indiPulse(indiX_, r));
    if (d > 0) requests.push_back(indiPulse(indiY_, d));
    indiAwait(requests, inMs ? indiPulseMs(std::max(r, d)) : 0);
}

int Autoguider::indiPulseMs(int length) const {
    return settings_.impulsesInFrames ? length * frameMs_ : length;
}

IndiRequest Autoguider::indiPulse(Compass direction, int length) {
    IndiTelescope* telescope = indi_ ? indi_->telescope() : nullptr;
    return telescope ? telescope->guidePulse(direction, indiPulseMs(length)) : IndiRequest{};
}

// pulseMs 0: the telescope only has to take the pulses; otherwise they must
// end, within their length and the answer limit.
void Autoguider::indiAwait(const std::vector<IndiRequest>& requests, int pulseMs) {
    int unanswered = 0;
    for (const IndiRequest& request : requests) {
        const IndiAnswer answer =
            indi_ ? indi_->await(request, pulseMs > 0 ? IndiAnswer::done : IndiAnswer::accepted,
                                 pulseMs + indiAnswerLimitMs)
                  : IndiAnswer::lost;
        if (answer != IndiAnswer::accepted && answer != IndiAnswer::done) ++unanswered;
    }
    if (unanswered > 0)
        reporter_.report(
            {.messages = static_cast<int>(requests.size()), .unacknowledged = unanswered});
}

void Autoguider::releaseX() {
    // Both bits of the axis go to rest and y is left alone: with the default pins 0xA0 becomes
    // 0x80, and active low 0x5F becomes 0x7F, which keeps the north relay pulled.
    const std::uint8_t bits = bit(settings_.eastPin) | bit(settings_.westPin);
    state.guideState = settings_.activeLow ? state.guideState | bits : state.guideState & ~bits;
    writeRelays();
}

void Autoguider::releaseY() {
    const std::uint8_t bits = bit(settings_.northPin) | bit(settings_.southPin);
    state.guideState = settings_.activeLow ? state.guideState | bits : state.guideState & ~bits;
    writeRelays();
}

void Autoguider::writeRelays() {
    if (failed_) return;
    if (!ports_.writeRelays(state.guideState)) portFailed();
}

void Autoguider::send(const std::string& commandTemplate) {
    if (failed_ || !serialOpen()) return;
    const MountSendResult result =
        sendMountCommand(ports_.mountPort(), commandTemplate, settings_.guideCommands.awaitAck);
    if (result.portFailed)
        portFailed();
    else
        reporter_.report(result);
}

void Autoguider::waitMs(int ms) {
    if (ms > 0 && !failed_) host_.sleepUntil(host_.processClockMs() + ms);
}

bool Autoguider::serialOpen() {
    ports::SerialStream* port = ports_.mountPort();
    return port && port->isOpen();
}

void Autoguider::portFailed() {
    // Set first, so that nothing below can lead back in here. The final relay write and stop go
    // straight to the port because writeRelays and send return once failed_ is set.
    failed_ = true;
    state.autoguideOn = false;
    state.raPulseLeft = 0;
    state.decPulseLeft = 0;
    if (settings_.parallel()) {
        state.guideState = settings_.restState();
        ports_.writeRelays(state.guideState);  // once more; it may still take the byte
    } else {
        if (serialOpen())
            sendMountCommand(ports_.mountPort(), settings_.guideCommands.slot[slotStop], false);
        if (openedSerial_) ports_.closeMountPort();
        openedSerial_ = false;
    }
    session_ = false;
    if (failureReported_) return;
    failureReported_ = true;
    host_.statusLog("Guide port failed; guiding switched off");
    show(guidePortFailedMessage);
}

void Autoguider::notice(const std::string& text) {
    host_.statusLog(text);
    if (showWithoutWaiting) showWithoutWaiting(text);
}

void Autoguider::show(const std::string& text) {
    if (showWithoutWaiting && showWithoutWaiting(text)) return;
    host_.message(text);
}

}  // namespace nj::guiding
