#pragma once
#include <string>

namespace nj::host {

class Sound {
  public:
    virtual ~Sound() = default;
    // name is a bundled sound such as "ding.wav"; without audio nothing happens.
    virtual void playSound(const std::string& name, bool waitUntilDone) = 0;
};

}  // namespace nj::host
