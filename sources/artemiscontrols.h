#pragma once
// The cooled camera's controls as device controls, and what it says about
// an image as FITS cards.
#include <vector>

#include "imagefiles/imagemetadata.h"
#include "sources/artemislibrary.h"
#include "sources/devicecontrols.h"

namespace nj::sources {

// Every control the camera has, in the library's order; whole numbers.
std::vector<DeviceControl> artemisControls(ArtemisLibrary& library);

// CCD-TEMP, SET-TEMP, GAIN, OFFSET, XBINNING, YBINNING, XPIXSZ, YPIXSZ and
// INSTRUME, as far as the camera gave them.
std::vector<imagefiles::CameraCard> artemisCards(const ArtemisImageCardsRecord& cards);

}  // namespace nj::sources
