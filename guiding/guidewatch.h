#pragma once
// Watches the star shifts the guider measures and says when guiding is not
// working: the star has left the search (the best match lies on its edge,
// so the star may be anywhere beyond it), or the error keeps growing while
// corrections are sent (a wrong mirror or rotation pushes the star away).
// Neither stops the capture; the user is told once per episode.
#include <optional>
#include <string>

namespace nj::guiding {

inline constexpr const char* guideStarLostNotice = "Guide star lost";
inline constexpr const char* guideDivergingNotice =
    "Guiding is not reducing the error - check mirror and rotation";

class GuideWatch {
  public:
    // Corrections in a row whose error grew before guiding counts as
    // diverging, and the least error (pixels, larger axis) it must reach.
    static constexpr int growingCorrections = 3;
    static constexpr int divergingErrorPixels = 3;

    explicit GuideWatch(int searchRange) : range_(searchRange) {}

    // A new capture: nothing is known yet.
    void reset();
    // The shift just measured (dx, dy from the reference). The notice to
    // show for it, if any; a notice is not repeated until the star has been
    // found again (lost) or the error has shrunk (diverging).
    std::optional<std::string> measured(int dx, int dy);

  private:
    int range_;
    bool lost_ = false;
    bool divergingSaid_ = false;
    int lastError_ = -1;
    int growing_ = 0;
};

}  // namespace nj::guiding
