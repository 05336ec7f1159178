#pragma once
// How a correction impulse's length adapts from image to image: a shift in
// the same direction as last time (or none twice) lengthens it by a fifth
// (at least by one), up to the maximum; a change of direction shortens it
// by a fifth, down to the minimum.
namespace nj::guiding {

int adaptImpulse(int length, int sign, int lastSign, int minImpulse, int maxImpulse);

}  // namespace nj::guiding
