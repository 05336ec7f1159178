#pragma once
// The cameras of an INDI server, asked through the camera library.
#include <string>
#include <vector>

#include "host/clocks.h"
#include "host/timers.h"

namespace nj::sources {

// Loads the camera library (apart from a connected camera) and asks it for
// the server's CCD devices on a thread of its own; the window goes on
// meanwhile. False when the library cannot ask or the server did not answer.
bool listIndiCameras(host::EventLoop& loop, host::Clocks& clocks, const std::string& library,
                     const std::string& server, std::vector<std::string>& cameras);

}  // namespace nj::sources
