// When guiding tells the user it is not working: the star lost at the edge
// of the search, or an error that grows while corrections are sent.
#include "guiding/guidewatch.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace nj::guiding {
namespace {

struct WatchCase {
    const char* name;
    std::vector<std::pair<int, int>> shifts;
    std::vector<std::string> notices;  // in order, one per notice given
};

TEST(GuideWatch, SaysWhatGoesWrongOncePerEpisode) {
    const std::string lost = guideStarLostNotice;
    const std::string diverging = guideDivergingNotice;
    const std::vector<WatchCase> cases = {
        {"a star held near its place", {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {1, 1}, {0, 0}}, {}},
        {"slow growth while small", {{0, 0}, {1, 0}, {2, 0}, {2, 1}}, {}},
        {"three growing corrections", {{0, 0}, {1, 0}, {2, 1}, {3, 2}}, {diverging}},
        {"said once while it goes on",
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}},
         {diverging}},
        {"said again after it shrank",
         {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},
         {diverging, diverging}},
        {"on the edge of the search", {{0, 0}, {8, 0}, {-8, 3}, {2, 0}, {0, -8}}, {lost, lost}},
        {"running away, then gone",
         {{1, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {8, 2}},
         {diverging, lost}},
    };
    for (const WatchCase& c : cases) {
        GuideWatch watch(8);
        std::vector<std::string> said;
        for (const auto& [dx, dy] : c.shifts)
            if (auto notice = watch.measured(dx, dy)) said.push_back(*notice);
        EXPECT_EQ(said, c.notices) << c.name;
    }
}

TEST(GuideWatch, ANewCaptureStartsAfresh) {
    GuideWatch watch(8);
    EXPECT_TRUE(watch.measured(8, 0).has_value());
    EXPECT_FALSE(watch.measured(8, 0).has_value());
    watch.reset();
    EXPECT_EQ(watch.measured(0, 8), std::optional<std::string>(guideStarLostNotice));
}

}  // namespace
}  // namespace nj::guiding
