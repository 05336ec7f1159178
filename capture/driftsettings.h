#pragma once

namespace nj::capture {

struct DriftSettings {
    bool enabled = false;
    double rateX = 0;  // pixels per minute
    double rateY = 0;  // pixels per minute
    double framesPerMinute = 1.0;
    bool configured = false;  // the setup has been completed once; never cleared
};

}  // namespace nj::capture
