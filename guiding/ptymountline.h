#pragma once
// The program's side of the line to a PtyMountPeer: the serial port opened
// on its pseudo-terminal, which stamps every write with the sky's time and
// lets the mount take the bytes in before going on, so that a move starts at
// the sky time it was sent whatever the peer thread's own timing.
#include <functional>
#include <memory>

#include "guiding/ptymountpeer.h"
#include "ports/serialstream.h"

namespace nj::guiding {

class PtyMountLine : public ports::SerialStream {
  public:
    // stampNow sets the time the peer's clock gives; keepAlive holds
    // whatever owns the peer for as long as the line is open.
    PtyMountLine(std::unique_ptr<ports::SerialStream> port, PtyMountPeer& peer,
                 std::function<void()> stampNow, std::shared_ptr<const void> keepAlive = {})
        : port_(std::move(port)),
          peer_(peer),
          stampNow_(std::move(stampNow)),
          keepAlive_(std::move(keepAlive)) {}

    bool isOpen() const override { return port_->isOpen(); }
    bool write(std::span<const std::uint8_t> bytes) override;
    int read(std::span<std::uint8_t> buffer) override { return port_->read(buffer); }
    void setReadTimeouts(const ports::ReadTimeouts& t) override { port_->setReadTimeouts(t); }
    void flush() override { port_->flush(); }
    void drain() override { port_->drain(); }
    bool setDtr(bool on) override { return port_->setDtr(on); }
    bool setRts(bool on) override { return port_->setRts(on); }
    void close() override { port_->close(); }
    std::string lastError() const override { return port_->lastError(); }
    bool simulatedMount() const override { return true; }

  private:
    std::unique_ptr<ports::SerialStream> port_;
    PtyMountPeer& peer_;
    std::function<void()> stampNow_;
    std::shared_ptr<const void> keepAlive_;
};

}  // namespace nj::guiding
