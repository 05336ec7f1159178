/*
 * Checks what is drawn around the pointer in each interaction mode, by comparing the shapes that
 * registrationOverlay returns for a given input. The helper at() builds that input from image
 * coordinates, and a test then changes the fields it is about. Expected shapes are in client
 * coordinates, 300 to the right of the image ones. Several cases come in pairs, one where the
 * shape is drawn and one where the pointer is too near an edge or outside the area.
 */
#include "app/view/registrationoverlay.h"

#include <gtest/gtest.h>

#include "host/pointer.h"

namespace nj::app {
namespace {

// A 200 x 100 image drawn at the right of a 500-pixel client: image x = client x - 300.
OverlayInput at(int mode, int imageX, int imageY) {
    OverlayInput in;
    in.interactionMode = mode;
    in.clientWidth = 500;
    in.imageWidth = 200;
    in.imageHeight = 100;
    in.pointerX = 300 + imageX;
    in.pointerY = imageY;
    in.pointerInView = true;
    in.corrHalfWidth = 20;
    in.corrHalfHeight = 10;
    return in;
}

TEST(RegistrationOverlay, StellarCursorIsTwoBrokenRingsAwayFromTheEdge) {
    const RegistrationOverlay overlay = registrationOverlay(at(host::modePickFeature, 50, 50));
    // Four arcs to a ring: indexes 0 to 3 have radius 5, and the outer ring of radius 8 starts at
    // 4.
    ASSERT_EQ(overlay.arcs.size(), 8u);
    EXPECT_EQ(overlay.arcs[0].radius, 5);
    EXPECT_EQ(overlay.arcs[4].radius, 8);
    EXPECT_EQ(overlay.arcs[0].centreX, 350);
    EXPECT_LT(overlay.arcs[0].spanDegrees, 90);  // gaps between the quarters
    EXPECT_TRUE(overlay.hidePointer);
    // Within 8 pixels of the edge nothing is drawn and the pointer shows.
    const RegistrationOverlay edge = registrationOverlay(at(host::modePickFeature, 7, 50));
    EXPECT_TRUE(edge.arcs.empty());
    EXPECT_FALSE(edge.hidePointer);
}

TEST(RegistrationOverlay, LunarCrossAndPlanetaryCircle) {
    OverlayInput lunar = at(host::modePickFeature, 50, 50);
    lunar.cursorType = 1;
    EXPECT_EQ(registrationOverlay(lunar).lines,
              (std::vector<ViewLine>{{340, 50, 360, 50}, {350, 40, 350, 60}}));
    OverlayInput planetary = at(host::modePickFeature, 50, 50);
    planetary.cursorType = 2;
    planetary.cursorRadius = 30;
    EXPECT_EQ(registrationOverlay(planetary).arcs,
              (std::vector<OverlayArc>{{350, 50, 30, 0, 360}}));
    // At y 25 a radius of 30 would reach 5 pixels above the image.
    planetary.pointerY = 25;  // the circle would cross the top edge
    EXPECT_TRUE(registrationOverlay(planetary).arcs.empty());
}

TEST(RegistrationOverlay, AlignmentRectangleOnlyWhereItFits) {
    // With half sizes 20 and 10 around client (400, 50), the corner is (380, 40) and the centre
    // pixel makes the size 41 x 21.
    EXPECT_EQ(registrationOverlay(at(host::modeAlignmentRegion, 100, 50)).rectangles,
              (std::vector<ViewRect>{{380, 40, 41, 21}}));
    // The left edge would be at 27 - 20 = 7, still inside the image, so the rectangle needs some
    // margin beyond its half width.
    EXPECT_TRUE(registrationOverlay(at(host::modeAlignmentRegion, 27, 50)).rectangles.empty());
}

TEST(RegistrationOverlay, FacesSmileOverTheImageAndFrownBelowIt) {
    const RegistrationOverlay over = registrationOverlay(at(host::modeIncludeOrSkip, 10, 10));
    ASSERT_TRUE(over.face);
    EXPECT_TRUE(over.face->smiling);
    EXPECT_EQ(over.band, (ViewRect{300, 100, 200, 40}));
    const RegistrationOverlay under = registrationOverlay(at(host::modeIncludeOrSkip, 10, 110));
    ASSERT_TRUE(under.face);
    EXPECT_FALSE(under.face->smiling);
    // At y 125 the pointer is within the 40-pixel band under the image but gets no face.
    EXPECT_FALSE(registrationOverlay(at(host::modeIncludeOrSkip, 10, 125)).face);
}

TEST(RegistrationOverlay, DraggingGrowsThePlanetaryCircleFromThePress) {
    OverlayInput in = at(host::modeSizePlanetaryCursor, 100, 50);
    in.buttonDown = true;
    in.pressX = 370;
    in.pressY = 10;
    // The press stays the centre and the pointer sets the radius: from (370, 10) to (400, 50) is
    // 30 across and 40 down, so 50. The circle may cross the top edge here.
    EXPECT_EQ(registrationOverlay(in).arcs, (std::vector<OverlayArc>{{370, 10, 50, 0, 360}}));
    in.buttonDown = false;
    EXPECT_EQ(registrationOverlay(in).arcs, (std::vector<OverlayArc>{{400, 50, 10, 0, 360}}));
}

}  // namespace
}  // namespace nj::app
