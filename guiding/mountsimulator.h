#pragma once
// A simulated telescope mount: it understands the bytes the program sends
// (the LX200 subset with its goto replies, K108, the NexStar pass-through
// messages) and the four guide relays, answers as the real mount does, and
// says how far its moves have shifted the star field, so that the sky
// simulator's stars move while a direction is active. Times are seconds on
// the sky simulator's clock.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sources/skysimulator.h"

namespace nj::guiding {

struct MountSimulatorOptions {
    // Pixels per second at the guide rate (LX200 "#:RG#", a relay, a NexStar
    // rate of 0x3C); centring, find and slew rates are 4, 16 and 64 times it.
    double guidePixelsPerSecond = 5.0;
    // A mount that takes the bytes but never answers.
    bool silent = false;
    // The alignment mode answered to the ACK byte.
    char alignmentMode = 'P';
    // A mount that tracks a little too slowly: from the first byte or relay
    // pattern the program sends it, the field creeps this many pixels per second to the
    // right (east), which is what autoguiding is there to take out.
    double trackingErrorPixelsPerSecond = 0.0;
};

// Which data bit of the parallel port pulls each relay of the mount's guide
// input, and whether a 0 bit pulls it.
struct RelayWiring {
    int northBit = 7;
    int southBit = 6;
    int eastBit = 5;
    int westBit = 4;
    bool activeLow = false;
};

class MountSimulator {
  public:
    explicit MountSimulator(const MountSimulatorOptions& options = {}) : options_(options) {}

    // Takes bytes from the serial line (messages may arrive in pieces) and
    // returns the mount's answer to them.
    std::string receive(std::span<const std::uint8_t> bytes, double atSeconds);
    // The parallel port's data pins as the relays see them.
    void relayPins(std::uint8_t pins, const RelayWiring& wiring, double atSeconds);

    // The field shift (pixels, right and down) the mount's moves have made
    // by this time. North moves the stars down, east moves them right.
    sources::SkyOffset offsetAt(double atSeconds) const;

    // Every command recognised, in the template notation, in order; a change
    // of the pulled relays is listed as "relays " and the directions pulled
    // ("n", "s", "e", "w", or "-" for none).
    const std::vector<std::string>& commands() const { return commands_; }
    // The goto target and the slews made to it.
    std::string targetRa() const { return targetRa_; }
    std::string targetDec() const { return targetDec_; }
    int slews() const { return slews_; }
    bool moving() const { return velocityX_ != 0.0 || velocityY_ != 0.0; }

  private:
    // Consumes one whole message from the front of pending_; false when the
    // bytes there do not make one yet.
    bool takeMessage(std::string& reply);
    void lx200(const std::string& body, std::string& reply);
    void k108(char letter, char digit, std::string& reply);
    void nexStar(const std::string& message, std::string& reply);
    // The velocity changed at this time: bank the shift made so far.
    void motionChanged(double atSeconds);
    void recomputeVelocity();

    MountSimulatorOptions options_;
    std::string pending_;
    double now_ = 0.0;
    std::vector<std::string> commands_;

    // Serial moves: north, south, east, west; the LX200 rate multiplier.
    bool serial_[4] = {false, false, false, false};
    double lx200Rate_ = 1.0;
    bool relays_[4] = {false, false, false, false};
    // NexStar motors, in units of 0x3C (the tracking rate) when tracking is off.
    bool tracking_ = true;
    double raRate_ = 0.0;
    double decRate_ = 0.0;

    double velocityX_ = 0.0;
    double velocityY_ = 0.0;
    double bankedX_ = 0.0;
    double bankedY_ = 0.0;
    double since_ = 0.0;
    // When the program first spoke to the mount; the tracking error runs from then.
    double contactSeconds_ = -1.0;

    std::string targetRa_, targetDec_;
    int slews_ = 0;
};

}  // namespace nj::guiding
