#pragma once
// A camera whose exposure time is set from outside while it runs: the
// simulated modified webcam, whose exposure follows its control lines.

namespace nj::common {

class ExposureCamera {
  public:
    virtual ~ExposureCamera() = default;
    virtual double exposureSeconds() const = 0;
    virtual void setExposureSeconds(double seconds) = 0;
};

}  // namespace nj::common
