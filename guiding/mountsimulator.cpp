/*
 * Turns command bytes and relay patterns into a shift of the star field over time. receive()
 * queues bytes and takeMessage() cuts whole messages from them for the LX200, K108 or NexStar
 * handler, which change move flags or motor rates; relayPins() does the same for the relays. These
 * handlers and relayPins() all end in motionChanged(), which banks the shift made at the old
 * velocity and then derives the new one from the combined state. offsetAt() adds the stretch still
 * running to the bank without changing anything.
 */
#include "guiding/mountsimulator.h"

#include <algorithm>

#include "guiding/mounttemplate.h"

namespace nj::guiding {

namespace {

// These values index serial_ and relays_ and the "nsew" text in relayPins(). Opposites differ only
// in the lowest bit, so d ^ 1 turns east (2) into west (3); k108() relies on that.
enum { north = 0, south = 1, east = 2, west = 3 };
constexpr int nexStarTrackingRate = 0x3C;

// Gives -1 for any other letter, capitals included, so callers test for >= 0 before they use the
// result as an index.
int directionOf(char letter) {
    switch (letter) {
        case 'n':
            return north;
        case 's':
            return south;
        case 'e':
            return east;
        case 'w':
            return west;
        default:
            return -1;
    }
}

}  // namespace

std::string MountSimulator::receive(std::span<const std::uint8_t> bytes, double atSeconds) {
    // A stamp older than the last one counts as the last one, so now_ never runs back.
    now_ = std::max(now_, atSeconds);
    // A negative contactSeconds_ means no contact yet; an empty write does not start the tracking
    // error.
    if (contactSeconds_ < 0.0 && !bytes.empty()) contactSeconds_ = now_;
    pending_.append(bytes.begin(), bytes.end());
    std::string reply;
    // One call may bring several messages or only part of one. The loop ends at an incomplete
    // message, whose bytes stay in pending_ for the next call.
    while (!pending_.empty() && takeMessage(reply)) {
    }
    // A silent mount has still carried out and listed the commands; only the answer is dropped.
    return options_.silent ? std::string() : reply;
}

bool MountSimulator::takeMessage(std::string& reply) {
    const char first = pending_[0];
    auto consume = [this](std::size_t count) {
        const std::string message = pending_.substr(0, count);
        pending_.erase(0, count);
        return message;
    };
    switch (first) {
        case ':': {
            const std::size_t end = pending_.find('#');
            if (end == std::string::npos) return false;
            const std::string message = consume(end + 1);
            commands_.push_back(message);
            // Strips the colon and the "#": ":Mn#" has size 4, so two characters from index 1 give
            // "Mn", and ":#" gives an empty body.
            lx200(message.substr(1, message.size() - 2), reply);
            return true;
        }
        case 0x06:
            commands_.push_back(encodeMountBytes({0x06}));
            consume(1);
            reply += options_.alignmentMode;
            return true;
        case 'T':
        case 'P': {
            // These messages are binary and have no end mark, so the first letter alone fixes the
            // length.
            const std::size_t length = first == 'T' ? 2 : 8;
            if (pending_.size() < length) return false;
            const std::string message = consume(length);
            commands_.push_back(encodeMountBytes(MountMessage(message.begin(), message.end())));
            nexStar(message, reply);
            return true;
        }
        case 'N':
        case 'F': {
            const std::size_t end = pending_.find('\n');
            if (end == std::string::npos) return false;
            const std::string message = consume(end + 1);
            commands_.push_back(encodeMountBytes(MountMessage(message.begin(), message.end())));
            // For a bare "N" and newline, message[1] is the newline itself, which k108() turns
            // into a negative index and ignores.
            if (message.size() >= 2) k108(message[0], message[1], reply);
            return true;
        }
        default:
            consume(1);  // "#" between LX200 commands, line noise
            return true;
    }
}

void MountSimulator::lx200(const std::string& body, std::string& reply) {
    // Case matters: "Ms" moves south, while "MS" gets -1 from directionOf() and goes on to the
    // goto branch.
    if (body.size() == 2 && body[0] == 'M' && directionOf(body[1]) >= 0) {
        serial_[directionOf(body[1])] = true;
    } else if (body == "Q") {
        std::fill(std::begin(serial_), std::end(serial_), false);
    } else if (body.size() == 2 && body[0] == 'Q' && directionOf(body[1]) >= 0) {
        serial_[directionOf(body[1])] = false;
    } else if (body.size() == 2 && body[0] == 'R') {
        const std::string rates = "GCMS";
        const std::size_t index = rates.find(body[1]);
        // The place in "GCMS" gives a power of four: "M" is index 2, so 1 << 4 = 16. Moves already
        // running change speed too, through motionChanged() below.
        if (index != std::string::npos) lx200Rate_ = static_cast<double>(1 << (2 * index));
    } else if (body.rfind("Sr", 0) == 0 || body.rfind("Sa", 0) == 0) {
        targetRa_ = body.substr(2);
        reply += '1';
    } else if (body.rfind("Sd", 0) == 0 || body.rfind("Sz", 0) == 0) {
        targetDec_ = body.substr(2);
        reply += '1';
    } else if (body == "MS" || body == "MA") {
        // A goto is only counted and answered; it does not shift the field.
        ++slews_;
        reply += '0';
    } else if (body == "GR") {
        reply += targetRa_ + "#";
    } else if (body == "GD") {
        reply += targetDec_ + "#";
    }
    // Also runs for queries and unknown commands, which is harmless: banking at an unchanged
    // velocity leaves the offset as it was.
    motionChanged(now_);
}

void MountSimulator::k108(char letter, char digit, std::string& reply) {
    if (letter == 'F') {
        std::fill(std::begin(serial_), std::end(serial_), false);
    } else {
        // N1 north, N2 south, N3 west, N4 east; each ends the opposite move.
        static constexpr int directions[] = {north, south, west, east};
        const int index = digit - '1';
        if (index >= 0 && index < 4) {
            const int d = directions[index];
            serial_[d] = true;
            serial_[d ^ 1] = false;
        }
    }
    reply += '#';
    motionChanged(now_);
}

void MountSimulator::nexStar(const std::string& message, std::string& reply) {
    // char may be signed, so without the cast a byte of 0x80 or more would come out negative.
    const auto byte = [&message](std::size_t i) { return static_cast<std::uint8_t>(message[i]); };
    if (message[0] == 'T') {
        tracking_ = byte(1) != 0;
        if (tracking_) {
            raRate_ = 0.0;
            decRate_ = 0.0;
        } else {
            raRate_ = 0.0;  // the motor stops until it is given a rate
        }
    } else if (byte(1) == 3 && (byte(3) == 6 || byte(3) == 7)) {
        // The rate is high byte first, in units of the tracking rate: bytes 0 and 120 give 120 /
        // 60 = 2. With tracking off and the sign positive, the RA axis then adds 1 - 2 = -1, a
        // westward run at the guide rate.
        const double rate = (byte(4) * 256 + byte(5)) / static_cast<double>(nexStarTrackingRate);
        const double signedRate = byte(3) == 6 ? rate : -rate;
        if (byte(2) == 0x10) raRate_ = signedRate;
        if (byte(2) == 0x11) decRate_ = signedRate;
    }
    reply += '#';
    motionChanged(now_);
}

void MountSimulator::relayPins(std::uint8_t pins, const RelayWiring& wiring, double atSeconds) {
    now_ = std::max(now_, atSeconds);
    if (contactSeconds_ < 0.0) contactSeconds_ = now_;
    const auto pulled = [&](int bit) {
        // The mask keeps the shift within the eight data bits.
        const bool high = (pins >> (bit & 7)) & 1u;
        return wiring.activeLow ? !high : high;
    };
    // Copied before the relays are overwritten, so that writing the same pattern again lists no
    // new command.
    const bool before[4] = {relays_[north], relays_[south], relays_[east], relays_[west]};
    relays_[north] = pulled(wiring.northBit);
    relays_[south] = pulled(wiring.southBit);
    relays_[east] = pulled(wiring.eastBit);
    relays_[west] = pulled(wiring.westBit);
    if (!std::equal(std::begin(before), std::end(before), std::begin(relays_))) {
        // A change of the pulled relays counts as a command: "relays ne", "relays -".
        std::string pulledNow;
        for (int d : {north, south, east, west})
            if (relays_[d]) pulledNow += "nsew"[d];
        commands_.push_back("relays " + (pulledNow.empty() ? std::string("-") : pulledNow));
    }
    motionChanged(now_);
}

void MountSimulator::motionChanged(double atSeconds) {
    // Must use the old velocity, so recomputeVelocity() comes last. A move at 5 pixels per second
    // from second 2 to second 4 banks 10 pixels here.
    const double elapsed = std::max(0.0, atSeconds - since_);
    bankedX_ += velocityX_ * elapsed;
    bankedY_ += velocityY_ * elapsed;
    since_ = std::max(since_, atSeconds);
    recomputeVelocity();
}

void MountSimulator::recomputeVelocity() {
    const double guide = options_.guidePixelsPerSecond;
    double eastward = 0.0;
    double northward = 0.0;
    // Gives 1, -1 or 0; two opposite flags set together cancel out.
    const auto axis = [](const bool* flags, int plus, int minus) {
        return (flags[plus] ? 1.0 : 0.0) - (flags[minus] ? 1.0 : 0.0);
    };
    eastward += axis(serial_, east, west) * lx200Rate_;
    northward += axis(serial_, north, south) * lx200Rate_;
    // Relays add to serial moves and ignore the LX200 rate: east on both, with the serial rate at
    // 4, gives 5 times the guide rate.
    eastward += axis(relays_, east, west);
    northward += axis(relays_, north, south);
    if (!tracking_) {
        // The RA motor turning at the tracking rate holds the field still;
        // slower lets it run east, faster pulls it west.
        eastward += 1.0 - raRate_;
        northward += decRate_;
    }
    velocityX_ = eastward * guide;
    velocityY_ = northward * guide;
}

sources::SkyOffset MountSimulator::offsetAt(double atSeconds) const {
    const double elapsed = std::max(0.0, atSeconds - since_);
    // Kept out of the velocity and the bank, so it grows steadily from first contact whatever
    // moves are made, and moving() does not see it.
    const double tracking =
        contactSeconds_ < 0.0 ? 0.0 : std::max(0.0, atSeconds - contactSeconds_);
    return {bankedX_ + velocityX_ * elapsed + options_.trackingErrorPixelsPerSecond * tracking,
            bankedY_ + velocityY_ * elapsed};
}

}  // namespace nj::guiding
