#pragma once
// Picks the brightest of the frames of a short AVI file as they are read one
// after another.
#include <cstdint>
#include <optional>

namespace nj::capture {

class BrightestFrame {
  public:
    // True when the frame becomes the winner: the first frame, or one
    // strictly brighter than the winner so far (so ties keep the earlier one).
    bool offer(int index, std::uint64_t brightness);
    std::optional<int> winner() const { return winner_; }

  private:
    std::optional<int> winner_;
    std::uint64_t brightness_ = 0;
};

}  // namespace nj::capture
