#pragma once
// While a series is added, the dark planes of the working image hold the
// running sum (one plane per channel); at the end the sum becomes the image.
// Every summing tool shares these steps.
#include "imagefiles/workingimage.h"
#include "stacking/combine.h"

namespace nj::stacking {

// Zeroed sum planes of the image's size; false when memory ran out.
bool allocateSumPlanes(imagefiles::WorkingImage& image);

// The sum becomes the image. The planes move rather than copy, to keep the
// peak memory at one sum and one frame.
void moveSumToImage(imagefiles::WorkingImage& image);

// An image went into the sum: the image holds a sum now, the dark no longer
// applies to it, and the caption says so.
void noteSummedImage(CombineContext& context);

}  // namespace nj::stacking
