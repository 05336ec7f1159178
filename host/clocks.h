#pragma once
#include <cstdint>
#include <ctime>

namespace nj::host {

struct WallTime {
    std::time_t seconds = 0;  // since the epoch
    int millis = 0;           // 0..999
};

class Clocks {
  public:
    virtual ~Clocks() = default;
    virtual WallTime wallClock() const = 0;
    // Milliseconds of a monotonic clock; only differences mean anything.
    virtual std::int64_t processClockMs() const = 0;
};

}  // namespace nj::host
