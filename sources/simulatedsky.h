#pragma once
// The sky simulator as the program wires it up: the planet it shows, the
// camera its control lines expose, and the pointing a simulated mount moves.
#include "common/exposurecamera.h"
#include "sources/planetsimulator.h"
#include "sources/skysimulator.h"

namespace nj::sources {

class SimulatedSky {
  public:
    virtual ~SimulatedSky() = default;

    virtual void setPlanet(const PlanetParameters& parameters) = 0;
    // The camera whose exposure follows the simulated control lines.
    virtual common::ExposureCamera& camera() = 0;
    // Where the mount points the sky, asked at each frame; empty: nowhere else.
    virtual void setPointingHook(PointingHook hook) = 0;
    // Sky time since the simulator was made.
    virtual double elapsedSeconds() const = 0;
};

}  // namespace nj::sources
