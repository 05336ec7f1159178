/*
 * Measures rendered sky frames and compares them with what the simulator says about its stars, hot
 * pixels and pointing. The helpers reduce a frame to a few numbers: the median stands for the sky
 * level, a local maximum for a star's peak and a weighted centre for its place. A render depends
 * on the parameters, the seed, the time and the exposure and not on earlier renders, so the tests
 * may ask for moments in any order. Setters and nudges act on the renders that follow them.
 */
#include "sources/skysimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nj::sources {
namespace {

// Three bytes per pixel, top row first: channel 0 is blue, 1 green, 2 red. In a frame 640 wide, x
// 10, y 2, channel 1 is byte (2 * 640 + 10) * 3 + 1 = 3871. The caller keeps x and y inside the
// frame.
int pixel(const SkyFrame& f, int x, int y, int channel) {
    return f.topDownBgr[(static_cast<std::size_t>(y) * f.width + x) * 3 + channel];
}

// Stars and hot pixels cover so little of a normal frame that the middle value is the sky level. A
// mean would be pulled up by them.
int median(const SkyFrame& f, int channel = 1) {
    std::vector<int> v;
    for (std::size_t k = channel; k < f.topDownBgr.size(); k += 3) v.push_back(f.topDownBgr[k]);
    // Only the middle element has to land in its place, which is cheaper than a full sort. With an
    // even count this is the upper of the two middle values.
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Averages the bytes of all three channels, stars included, because the exposure test is about the
// total signal.
double mean(const SkyFrame& f) {
    const double sum = std::accumulate(f.topDownBgr.begin(), f.topDownBgr.end(), 0.0);
    return sum / f.topDownBgr.size();
}

// The window is clipped to the frame, so a centre near the edge works. A window entirely outside
// gives 0.
int localMax(const SkyFrame& f, double cx, double cy, int radius, int channel = 1) {
    int best = 0;
    const int x0 = static_cast<int>(std::lround(cx));
    const int y0 = static_cast<int>(std::lround(cy));
    for (int y = std::max(0, y0 - radius); y <= std::min(f.height - 1, y0 + radius); ++y)
        for (int x = std::max(0, x0 - radius); x <= std::min(f.width - 1, x0 + radius); ++x)
            best = std::max(best, pixel(f, x, y, channel));
    return best;
}

// Intensity-weighted centre of the pixels standing above threshold in a window.
std::optional<SkyOffset> centroid(const SkyFrame& f, SkyOffset centre, int radius, int threshold) {
    double sum = 0, sx = 0, sy = 0;
    const int x0 = static_cast<int>(std::lround(centre.x));
    const int y0 = static_cast<int>(std::lround(centre.y));
    for (int y = y0 - radius; y <= y0 + radius; ++y) {
        for (int x = x0 - radius; x <= x0 + radius; ++x) {
            if (x < 0 || y < 0 || x >= f.width || y >= f.height) continue;
            // Only the excess over the threshold has weight, so the sky does not pull the centre
            // towards the middle of the window. With threshold 30, values of 50 at x 10 and 70 at
            // x 11 weigh 20 and 40 and give x = 10.67.
            const int v = pixel(f, x, y, 1) - threshold;
            if (v <= 0) continue;
            sum += v;
            sx += v * x;
            sy += v * y;
        }
    }
    // Nothing stood above the threshold, so there is no centre, and the division below would be by
    // zero.
    if (sum == 0) return std::nullopt;
    return SkyOffset{sx / sum, sy / sum};
}

// The lower bounds are included and the upper ones are not, as with pixel indices; the margin
// shrinks the frame on all four sides.
bool inside(const SkySimulator& sim, SkyOffset p, double margin) {
    return p.x >= margin && p.y >= margin && p.x < sim.parameters().width - margin &&
           p.y < sim.parameters().height - margin;
}

// The brightest star that lies well inside the frame at both places and has
// no other visible star nearby.
const SkyStar* isolatedBrightStar(const SkySimulator& sim, SkyOffset before, SkyOffset after,
                                  SkyOffset shift, double clearance) {
    // Stays null when no star qualifies, so callers have to check. The result points into the
    // simulator's own star list and is good only as long as that list is unchanged.
    const SkyStar* best = nullptr;
    for (const SkyStar& s : sim.stars()) {
        if (!inside(sim, {s.x + before.x, s.y + before.y}, 2 * clearance)) continue;
        if (!inside(sim, {s.x + after.x, s.y + after.y}, 2 * clearance)) continue;
        bool alone = true;
        for (const SkyStar& o : sim.stars()) {
            // Skips the star itself, recognised by its address, and stars with less than 2 % of
            // its brightness, which would hardly move its measured centre.
            if (&o == &s || o.peakRate < 0.02 * s.peakRate) continue;
            const double dx = o.x - s.x, dy = o.y - s.y;
            // The whole field moves, so a neighbour could drift into a measuring window that stays
            // put. The distance therefore grows by the length of the shift: clearance 10 and a
            // shift of (6, -4) demand about 17.2 pixels.
            const double reach = clearance + std::hypot(shift.x, shift.y);
            if (dx * dx + dy * dy < reach * reach) alone = false;
        }
        if (alone && (!best || s.peakRate > best->peakRate)) best = &s;
    }
    return best;
}

// Still air: the field moves only by drift and guiding.
SkyParameters steadySeeing() {
    SkyParameters p;
    // With jitter and seeing variation at zero, a measured shift can be held against drift and
    // nudge to a fraction of a pixel.
    p.jitterPixels = 0.0;
    p.seeingVariation = 0.0;
    return p;
}

// Two simulators with equal parameters must agree byte for byte. Colour and drift are on so that
// they are covered as well, and a seed one higher has to give another picture.
TEST(SkySimulator, SameSeedAndTimeGiveTheSameBytes) {
    SkyParameters p;
    p.colour = true;
    p.driftXPerMinute = 2.5;
    const SkySimulator a(p);
    const SkySimulator b(p);
    const SkyFrame fa = a.render(12.345, 0.5);
    EXPECT_EQ(fa.topDownBgr, b.render(12.345, 0.5).topDownBgr);
    // A frame depends on nothing that an earlier render could have changed.
    b.render(3.0);
    EXPECT_EQ(fa.topDownBgr, b.render(12.345, 0.5).topDownBgr);

    SkyParameters other = p;
    other.seed = p.seed + 1;
    EXPECT_NE(fa.topDownBgr, SkySimulator(other).render(12.345, 0.5).topDownBgr);
    // Noise and seeing change from one frame to the next.
    EXPECT_NE(fa.topDownBgr, a.render(12.378, 0.5).topDownBgr);
}

TEST(SkySimulator, FrameHasTheConfiguredSize) {
    SkySimulator sim;
    SkyFrame f = sim.render(0.0);
    EXPECT_EQ(f.width, 640);
    EXPECT_EQ(f.height, 480);
    EXPECT_EQ(f.topDownBgr.size(), 640u * 480u * 3u);

    ASSERT_TRUE(sim.setFrameSize(320, 200));
    f = sim.render(0.0);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 200);
    EXPECT_EQ(f.topDownBgr.size(), 320u * 200u * 3u);
    // The hot pixels must lie inside the new size, since other code indexes the frame with their
    // coordinates.
    for (const HotPixel& hot : sim.hotPixels()) {
        EXPECT_LT(hot.x, 320);
        EXPECT_LT(hot.y, 200);
    }
    EXPECT_FALSE(sim.setFrameSize(0, 200));
    EXPECT_FALSE(sim.setFrameSize(320, -1));
    EXPECT_EQ(sim.render(0.0).width, 320);
}

// Predicts each star's peak from its rate and the exposure, then looks for it in the frame around
// the computed place.
TEST(SkySimulator, AnExposureShowsStarsWhereTheFieldHasThem) {
    SkySimulator sim;
    sim.setExposureSeconds(4.0);
    const SkyFrame f = sim.render(0.0);
    const int sky = median(f);
    const int brightest = *std::max_element(f.topDownBgr.begin(), f.topDownBgr.end());
    EXPECT_GE(brightest, sky + 150);

    int checked = 0;
    for (const SkyStar& star : sim.stars()) {
        const double expectedPeak = star.peakRate * sim.exposureSeconds();
        const SkyOffset at = sim.starPosition(star, 0.0);
        // Faint stars are left out because noise could hide them, and stars near the edge because
        // part of their light falls outside.
        if (expectedPeak < 60.0 || !inside(sim, at, 4)) continue;
        ++checked;
        // Asks for only 40 % of the prediction, since pixels and seeing spread the light, and caps
        // it at 200 because bytes end at 255. An expected peak of 100 needs 40 levels above the
        // sky, one of 500 needs 80.
        EXPECT_GE(localMax(f, at.x, at.y, 2), sky + 0.4 * std::min(expectedPeak, 200.0))
            << "star at " << at.x << ", " << at.y;
    }
    EXPECT_GE(checked, 10);
    // Away from stars and hot pixels lies plain sky.
    EXPECT_LE(sky, 40);
    EXPECT_GE(sky, 10);
}

TEST(SkySimulator, SignalGrowsWithTheExposure) {
    SkyParameters p;
    p.gain = 2.0;  // a mean well above the bias, only star cores saturating
    const SkySimulator sim(p);
    // A render without exposure holds what does not grow with time. Subtracting it leaves the
    // signal alone, which should be four times as large at 4 s as at 1 s, give or take 5 %.
    const double dark = mean(sim.render(7.0, 0.0));
    const double one = mean(sim.render(7.0, 1.0)) - dark;
    const double four = mean(sim.render(7.0, 4.0)) - dark;
    // Protects the ratio below from a signal so small that noise and rounding would decide it.
    ASSERT_GT(one, 2.0);
    EXPECT_NEAR(four / one, 4.0, 0.2);
}

// At 200 s the plain sky alone fills the range, so every byte has to stop at 255 and none may wrap
// round to a dark value.
TEST(SkySimulator, OverexposedFrameClipsAt255) {
    const SkySimulator sim;
    const SkyFrame f = sim.render(0.0, 200.0);
    EXPECT_TRUE(std::all_of(f.topDownBgr.begin(), f.topDownBgr.end(),
                            [](std::uint8_t v) { return v == 255; }));
}

// The expected values are the total shift in pixels between the render at 0 s and the one after
// the elapsed time.
struct MotionCase {
    std::string name;
    double driftX, driftY;  // pixels per minute
    double nudgeX, nudgeY;
    double elapsedSeconds;
    double expectX, expectY;
};

// GoogleTest finds this function through the type's namespace and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const MotionCase& c, std::ostream* os) {
    *os << c.name;
}

class SkyMotion : public testing::TestWithParam<MotionCase> {};

TEST_P(SkyMotion, MovesTheStarField) {
    const MotionCase& c = GetParam();
    SkySimulator sim(steadySeeing());
    sim.setDrift(c.driftX, c.driftY);
    // Has to be rendered before the nudge, which moves all later renders. The drift may be set
    // already, because at 0 s it has not moved anything yet.
    const SkyFrame before = sim.render(0.0);
    sim.nudge(c.nudgeX, c.nudgeY);
    const SkyFrame after = sim.render(c.elapsedSeconds);

    const SkyOffset shift{c.expectX, c.expectY};
    // The star must be clear of the edge and of its neighbours both before and after the move.
    const SkyStar* star = isolatedBrightStar(sim, {0, 0}, shift, shift, 10);
    ASSERT_NE(star, nullptr);
    const SkyOffset at{star->x, star->y};
    // The level of the first frame serves for both measurements, so the two centres are weighted
    // alike.
    const int threshold = median(before) + 20;
    const auto c0 = centroid(before, at, 12, threshold);
    // The window stays at the old place, so its radius of 12 must cover the shift as well as the
    // star; the cases move at most 6 pixels along an axis.
    const auto c1 = centroid(after, at, 12, threshold);
    ASSERT_TRUE(c0 && c1);
    EXPECT_NEAR(c0->x, at.x, 0.3);
    EXPECT_NEAR(c0->y, at.y, 0.3);
    EXPECT_NEAR(c1->x - c0->x, c.expectX, 0.3);
    EXPECT_NEAR(c1->y - c0->y, c.expectY, 0.3);
}

// Drift is given per minute, so (-4, 8) over 30 s moves the field by (-2, 4). Drift and nudge add
// up: -5 + 2 = -3 and 2 + 2 = 4.
INSTANTIATE_TEST_SUITE_P(Cases, SkyMotion,
                         testing::Values(MotionCase{"DriftOverAMinute", 6, -4, 0, 0, 60, 6, -4},
                                         MotionCase{"DriftOverHalfAMinute", -4, 8, 0, 0, 30, -2, 4},
                                         MotionCase{"NudgeAlone", 0, 0, 3, -2, 10, 3, -2},
                                         MotionCase{"DriftAndNudgeAdd", -5, 2, 2, 2, 60, -3, 4}),
                         [](const testing::TestParamInfo<MotionCase>& info) {
                             return info.param.name;
                         });

// Bounds the jitter from both sides over twelve frames 1/30 s apart. No frame may stray 2.5 pixels
// from the star's place, yet the x values must spread by more than 0.2, which still air would
// fail.
TEST(SkySimulator, SeeingJittersTheFieldBySmallAmounts) {
    const SkySimulator sim;  // default seeing, no drift
    const SkyStar* star = isolatedBrightStar(sim, {0, 0}, {0, 0}, {0, 0}, 10);
    ASSERT_NE(star, nullptr);
    double minX = 1e9, maxX = -1e9;
    for (int frame = 0; frame < 12; ++frame) {
        const SkyFrame f = sim.render(frame / 30.0);
        const auto c = centroid(f, {star->x, star->y}, 8, median(f) + 20);
        ASSERT_TRUE(c);
        EXPECT_LT(std::hypot(c->x - star->x, c->y - star->y), 2.5);
        minX = std::min(minX, c->x);
        maxX = std::max(maxX, c->x);
    }
    EXPECT_GT(maxX - minX, 0.2);
}

TEST(SkySimulator, HotPixelsStayOnTheSensorWhileStarsDrift) {
    SkySimulator sim;
    // In the minute between the two renders the stars move by 20 and 15 pixels, while the hot
    // pixels are looked up at the same coordinates both times.
    sim.setDrift(20, 15);
    ASSERT_FALSE(sim.hotPixels().empty());
    sim.setExposureSeconds(2.0);  // hot pixels build up like the sky
    for (double t : {0.0, 60.0}) {
        const SkyFrame f = sim.render(t);
        const int sky = median(f);
        for (const HotPixel& hot : sim.hotPixels())
            EXPECT_GE(pixel(f, hot.x, hot.y, 1), sky + 0.5 * hot.rate * sim.exposureSeconds())
                << "hot pixel " << hot.x << ", " << hot.y << " at " << t << " s";
    }
}

TEST(SkySimulator, GreyUnlessColourIsOn) {
    SkySimulator sim;
    SkyFrame f = sim.render(1.0);
    // With colour off the three bytes of each pixel must be equal, noise included, so the noise
    // cannot be drawn for each channel separately.
    for (std::size_t k = 0; k < f.topDownBgr.size(); k += 3) {
        ASSERT_EQ(f.topDownBgr[k], f.topDownBgr[k + 1]);
        ASSERT_EQ(f.topDownBgr[k], f.topDownBgr[k + 2]);
    }

    sim.setColour(true);
    // Half gain and a 4 s exposure make the expected peak twice the star's rate, which puts rates
    // between 30 and 90 in the usable band of 60 to 180.
    sim.setGain(0.5);
    sim.setExposureSeconds(4.0);
    f = sim.render(1.0);
    int reddish = 0, bluish = 0;
    for (const SkyStar& star : sim.stars()) {
        const SkyOffset at = sim.starPosition(star, 1.0);
        const double peak = star.peakRate * sim.exposureSeconds() * 0.5;
        const float tilt = star.tint[2] - star.tint[0];
        // Saturated cores are white whatever the tint.
        if (peak < 60.0 || peak > 180.0 || std::abs(tilt) < 0.15f || !inside(sim, at, 4)) continue;
        const int blue = localMax(f, at.x, at.y, 2, 0);
        const int red = localMax(f, at.x, at.y, 2, 2);
        if (tilt > 0) {
            ++reddish;
            EXPECT_GT(red, blue) << "star at " << at.x << ", " << at.y;
        } else {
            ++bluish;
            EXPECT_GT(blue, red) << "star at " << at.x << ", " << at.y;
        }
    }
    // Both directions need at least one star; otherwise a picture tinted one way throughout could
    // pass.
    EXPECT_GE(reddish, 1);
    EXPECT_GE(bluish, 1);
}

TEST(SkySimulator, ATenSecondExposureShowsADarkSkyWithStars) {
    const SkySimulator sim;
    const SkyFrame f = sim.render(100.0, 10.0);
    const int sky = median(f);
    EXPECT_GE(sky, sim.parameters().biasLevel);
    EXPECT_LE(sky, 45) << "the background stays dark";
    EXPECT_EQ(*std::max_element(f.topDownBgr.begin(), f.topDownBgr.end()), 255)
        << "the brightest stars saturate";

    int shown = 0, saturated = 0, counted = 0;
    // This list gives places at the requested time, so they can be compared with the frame without
    // adding an offset.
    for (const VisibleStar& star : sim.starsAt(100.0)) {
        if (!inside(sim, {star.x, star.y}, 4)) continue;
        ++counted;
        const int peak = localMax(f, star.x, star.y, 1);
        // The comparison counts as 1 or 0, so this adds up the stars that stand out. With 30 stars
        // counted, at least 22 must show and at most 7 may saturate.
        shown += peak >= sky + 8;
        saturated += peak == 255;
    }
    ASSERT_GE(counted, 30);
    EXPECT_GE(shown, counted * 3 / 4) << "stars stand out down to the faint end";
    EXPECT_GE(saturated, 1);
    EXPECT_LE(saturated, counted / 4) << "only the brightest saturate";

    // In a video frame the brightest stars still show.
    const SkyFrame video = sim.render(100.0);
    // The list is sorted by brightness, so its front is the star most likely to show in the
    // default exposure.
    const VisibleStar brightest = sim.starsAt(100.0).front();
    EXPECT_GE(localMax(video, brightest.x, brightest.y, 2), median(video) + 25);
}

TEST(SkySimulator, TheStarListSaysWhereStarsShowAndThePointingHookMovesThem) {
    SkySimulator sim;
    const std::vector<VisibleStar> stars = sim.starsAt(0.0);
    ASSERT_GE(stars.size(), 20u);
    // Magnitudes are relative to the brightest star, which is therefore exactly 0.
    EXPECT_DOUBLE_EQ(stars.front().magnitude, 0.0);
    for (std::size_t i = 1; i < stars.size(); ++i)
        EXPECT_GE(stars[i - 1].peakRate, stars[i].peakRate) << "brightest first";
    const SkyFrame f = sim.render(0.0, 10.0);
    const auto c = centroid(f, {stars.front().x, stars.front().y}, 6, median(f) + 30);
    ASSERT_TRUE(c);
    EXPECT_LT(std::hypot(c->x - stars.front().x, c->y - stars.front().y), 1.0);

    // Three sources of motion add up. After 10 s the drift gives 1 in x, the nudge takes off 2 and
    // the hook puts 0.5 * 10 = 5 in y, so the offset is (-1, 5).
    sim.setDrift(6.0, 0.0);  // 0.1 pixel a second
    sim.setPointingHook([](double t) { return SkyOffset{0.0, 0.5 * t}; });
    sim.nudge(-2.0, 0.0);
    // Default seeing is in force here and the sum still fits to 1e-9, so the pointing offset
    // leaves the jitter out.
    const SkyOffset moved = sim.pointingOffset(10.0);
    EXPECT_NEAR(moved.x, 1.0 - 2.0, 1e-9);
    EXPECT_NEAR(moved.y, 5.0, 1e-9);
    // A common offset does not change the brightness order, so the front entry is the same star as
    // before.
    const VisibleStar later = sim.starsAt(10.0).front();
    EXPECT_NEAR(later.x, stars.front().x + moved.x, 1e-9);
    EXPECT_NEAR(later.y, stars.front().y + moved.y, 1e-9);
    // An empty function removes the hook; its share of the offset disappears, while drift and
    // nudge stay.
    sim.setPointingHook({});
    EXPECT_NEAR(sim.pointingOffset(10.0).y, 0.0, 1e-9);
}

TEST(SkySimulator, PeriodicErrorSwingsAlongXOnTopOfTheDrift) {
    SkySimulator sim(steadySeeing());
    sim.setDrift(6.0, 0.0);
    // A swing of 2 pixels with a period of 40 s follows a sine: +2 at 10 s, 0 at 20 s, -2 at 30 s
    // and 0 again at 40 s. The drift adds 0.1 pixel a second, so x at 30 s is 3 - 2 = 1.
    sim.setPeriodicError(2.0, 40.0);
    const struct {
        double seconds, x;
    } cases[] = {{0.0, 0.0}, {10.0, 1.0 + 2.0}, {20.0, 2.0}, {30.0, 3.0 - 2.0}, {40.0, 4.0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(sim.pointingOffset(c.seconds).x, c.x, 1e-9) << c.seconds << " s";
        // The swing must not leak into y, where no drift is set either, so exact zero is expected.
        EXPECT_EQ(sim.pointingOffset(c.seconds).y, 0.0);
    }
}

}  // namespace
}  // namespace nj::sources
