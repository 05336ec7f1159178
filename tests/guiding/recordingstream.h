#pragma once
// A serial stream that keeps each write apart and answers reads from a
// queue, one reply list per message written, so that tests see the messages
// a template turned into and can let chosen messages go unanswered.
#include <deque>
#include <string>
#include <vector>

#include "ports/serialstream.h"

namespace nj::test {

class RecordingStream : public ports::SerialStream {
  public:
    std::vector<std::string> writes;
    std::deque<std::string> answers;  // one per message written; "" answers nothing
    int reads = 0;
    int flushes = 0;
    bool open = true;
    bool failWrites = false;
    bool failReads = false;

    bool isOpen() const override { return open; }
    bool write(std::span<const std::uint8_t> bytes) override {
        if (!open || failWrites) return false;
        writes.emplace_back(bytes.begin(), bytes.end());
        pending_ = answers.empty() ? std::string() : answers.front();
        if (!answers.empty()) answers.pop_front();
        return true;
    }
    int read(std::span<std::uint8_t> buffer) override {
        ++reads;
        if (!open || failReads) return -1;
        std::size_t n = 0;
        while (n < buffer.size() && !pending_.empty()) {
            buffer[n++] = static_cast<std::uint8_t>(pending_.front());
            pending_.erase(0, 1);
        }
        return static_cast<int>(n);
    }
    void setReadTimeouts(const ports::ReadTimeouts&) override {}
    // Drops what the stream had left to answer, as a port's input flush does.
    void flush() override {
        ++flushes;
        pending_.clear();
    }
    bool setDtr(bool) override { return true; }
    bool setRts(bool) override { return true; }
    void close() override { open = false; }
    std::string lastError() const override { return "failed"; }

  private:
    std::string pending_;
};

// A handle on a recording stream the test keeps, for code that owns (and
// closes and drops) its port.
class StreamHandle : public ports::SerialStream {
  public:
    explicit StreamHandle(RecordingStream& stream) : s_(stream) {}
    bool isOpen() const override { return s_.isOpen(); }
    bool write(std::span<const std::uint8_t> bytes) override { return s_.write(bytes); }
    int read(std::span<std::uint8_t> buffer) override { return s_.read(buffer); }
    void setReadTimeouts(const ports::ReadTimeouts& t) override { s_.setReadTimeouts(t); }
    void flush() override { s_.flush(); }
    bool setDtr(bool on) override { return s_.setDtr(on); }
    bool setRts(bool on) override { return s_.setRts(on); }
    void close() override { s_.close(); }
    std::string lastError() const override { return s_.lastError(); }

  private:
    RecordingStream& s_;
};

}  // namespace nj::test
