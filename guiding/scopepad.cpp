/*
 * Turns button presses into motion over the link the settings choose: relay bits on a parallel
 * port, requests to an INDI telescope, or command templates on a serial port. The public actions
 * do nothing once closed_ is set and otherwise branch on the link. moving_ holds the directions
 * running over INDI or serial, guideState_ the relay byte. Output goes through writeRelays(),
 * indiSend() and send(), and the last two report faults to reporter_.
 */
#include "guiding/scopepad.h"

#include "ports/portbits.h"

namespace nj::guiding {

namespace {

int movingBit(Compass direction) {
    switch (direction) {
        case Compass::north:
            return ScopePad::movingNorth;
        case Compass::south:
            return ScopePad::movingSouth;
        case Compass::east:
            return ScopePad::movingEast;
        default:
            return ScopePad::movingWest;
    }
}

// The other direction of the same axis.
int oppositeBit(Compass direction) {
    switch (direction) {
        case Compass::north:
            return ScopePad::movingSouth;
        case Compass::south:
            return ScopePad::movingNorth;
        case Compass::east:
            return ScopePad::movingWest;
        default:
            return ScopePad::movingEast;
    }
}

// This and the next two share one signature, unused parameters included, so that indiSend() can
// take any of them as a pointer.
IndiRequest motionOn(IndiTelescope& telescope, Compass direction, int) {
    return telescope.motion(direction, true);
}

IndiRequest motionOff(IndiTelescope& telescope, Compass direction, int) {
    return telescope.motion(direction, false);
}

IndiRequest slewRate(IndiTelescope& telescope, Compass, int speed) {
    return telescope.slewRate(speed, padSpeedCount);
}

}  // namespace

ScopePad::ScopePad(host::Host& host, const GuideSettings& settings, ScopePadLinks links)
    : settings_(settings), links_(std::move(links)), reporter_(host, host) {
    if (settings_.parallel()) {
        if (links_.claimParallel) links_.claimParallel();
        return;
    }
    if (settings_.indi()) {
        indi_ = links_.connectIndi ? links_.connectIndi() : nullptr;
        if (!indi_) {
            reporter_.report({.messages = 1, .unacknowledged = 1});
            return;
        }
        IndiTelescope* telescope = indi_->telescope();
        // Slowest, and nothing moving, as a serial pad starts.
        if (telescope && telescope->offers("TELESCOPE_SLEW_RATE")) indiSend(slewRate, {}, 0);
        stopPressed();
        return;
    }
    // The setting counts from 0 and COM numbers from 1, so 0 opens COM1.
    if (links_.openSerial) port_ = links_.openSerial(settings_.guideComPort + 1);
    if (port_) port_->setReadTimeouts(mountReadTimeouts);
    // Filled even when the port did not open, and before the first send(), which reads both the
    // template and awaitAck from it.
    table_ = padCommands(settings_.serialFormat);
    if (serialOpen()) send(table_.stop);
}

void ScopePad::press(Compass direction) {
    if (closed_) return;
    if (settings_.parallel()) {
        const int pin = direction == Compass::north   ? settings_.northPin
                        : direction == Compass::south ? settings_.southPin
                        : direction == Compass::east  ? settings_.eastPin
                                                      : settings_.westPin;
        // Assigned, not combined, so a press lets go of the relay pulled before. Pin 5 gives 0x20,
        // or 0xDF when active low.
        guideState_ = static_cast<std::uint8_t>(1u << (pin & 7));
        if (settings_.activeLow) guideState_ ^= 0xFF;
        writeRelays();
        return;
    }
    if (settings_.indi()) {
        // The telescope does not answer a motion it is making already.
        if (moving_ & movingBit(direction)) return;
        // Replaces the opposite direction but keeps the other axis: with north and east running
        // (10), south gives 6. At most one bit per axis is therefore set.
        moving_ = (moving_ & ~oppositeBit(direction)) | movingBit(direction);
        indiSend(motionOn, direction, 0);
        return;
    }
    // Unlike INDI, a repeated press is sent again.
    moving_ = (moving_ & ~oppositeBit(direction)) | movingBit(direction);
    send(table_.move(direction, speed_));
}

void ScopePad::release(Compass direction) {
    // A direction already ended by "Stop" or by a press of its opposite has lost its bit, so
    // letting its button go sends nothing and does not halt the newer motion.
    if (closed_ || !settings_.indi() || !(moving_ & movingBit(direction))) return;
    moving_ &= ~movingBit(direction);
    indiSend(motionOff, direction, 0);
}

void ScopePad::stopPressed() {
    if (closed_) return;
    if (settings_.parallel()) {
        // The pattern that pulls no relay: all ones when a 0 bit pulls.
        guideState_ = settings_.activeLow ? 0xFF : 0x00;
        writeRelays();
        return;
    }
    if (settings_.indi()) {
        moving_ = 0;
        // One request for each axis, sent whatever moving_ held.
        indiSend(motionOff, Compass::north, 0);
        indiSend(motionOff, Compass::west, 0);
        return;
    }
    moving_ = 0;
    send(table_.stop);
}

void ScopePad::setSpeed(int speed) {
    // Relays have no speeds, and a speed out of range leaves the old one in force.
    if (closed_ || settings_.parallel() || speed < 0 || speed >= padSpeedCount) return;
    speed_ = speed;
    if (settings_.indi()) {
        IndiTelescope* telescope = indi_ ? indi_->telescope() : nullptr;
        if (telescope && telescope->offers("TELESCOPE_SLEW_RATE")) indiSend(slewRate, {}, speed_);
        return;
    }
    for (const Compass direction : {Compass::west, Compass::east, Compass::south, Compass::north})
        if (moving_ & movingBit(direction)) send(table_.move(direction, speed_));
}

void ScopePad::close() {
    if (closed_) return;
    if (settings_.parallel()) {
        // Whatever relay the pad pulled is released.
        if (guideState_ != (settings_.activeLow ? 0xFF : 0x00)) stopPressed();
    } else if (settings_.indi()) {
        // Without a connection there is nothing to stop, and trying would only report another
        // fault.
        if (indi_) stopPressed();
    } else if (port_) {
        // The stop has to go out while the port is still open.
        send(table_.stop);
        closeMountPort(port_);
    }
    // Set last, because stopPressed() returns at once when it is set. It also makes the
    // destructor's call harmless after an explicit close().
    closed_ = true;
}

void ScopePad::send(const std::string& commandTemplate) {
    reporter_.report(sendMountCommand(port_.get(), commandTemplate, table_.awaitAck));
}

void ScopePad::indiSend(IndiRequest (*request)(IndiTelescope&, Compass, int), Compass direction,
                        int value) {
    // Looked up for each request; without a telescope the request is never built and the answer
    // counts as lost, which is reported like a missing reply.
    IndiTelescope* telescope = indi_ ? indi_->telescope() : nullptr;
    const IndiAnswer answer = telescope ? indi_->await(request(*telescope, direction, value),
                                                       IndiAnswer::accepted, indiAnswerLimitMs)
                                        : IndiAnswer::lost;
    if (answer != IndiAnswer::accepted && answer != IndiAnswer::done)
        reporter_.report({.messages = 1, .unacknowledged = 1});
}

void ScopePad::writeRelays() {
    if (!links_.writeParallel) return;
    // On a port shared with the camera the byte is made from both users' states and masks;
    // otherwise guideState_ goes out whole.
    links_.writeParallel(links_.sharedWithCamera
                             ? ports::sharedPortByte(links_.cameraState, links_.cameraMask,
                                                     guideState_, settings_.guideMask())
                             : guideState_);
}

}  // namespace nj::guiding
