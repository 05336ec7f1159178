#pragma once
// The mount commands of scripts ("opencommport:", "closecommport:" and the
// goto commands) carried out on the mount port that autoguiding shares.
#include <string>

#include "guiding/autoguider.h"
#include "host/prompts.h"
#include "scripting/scriptoperations.h"

namespace nj::app {

// What the mount commands work on; every part outlives the binding.
struct ScriptMountParts {
    host::Prompts& prompts;
    // Opens, closes and hands out the mount's serial port.
    guiding::GuidePorts& ports;
    guiding::GuideSettings& guideSettings;
    guiding::Autoguider& autoguider;
    // The window title; "opencommport:" names the mount's alignment in it.
    std::string& titleText;
    // Set for the next reference-star selection ("guidestar:").
    bool& guideStarFromImage;
};

class ScriptMountBinding : public scripting::ScriptMount {
  public:
    explicit ScriptMountBinding(const ScriptMountParts& parts) : p_(parts) {}

    bool openPort(int number) override;
    void closePort() override;
    bool portOpen() const override;
    void gotoExchange(const std::string& first, const std::string& second, const std::string& slew,
                      bool altAz) override;
    void setAutoguide(bool on) override;
    void takeNextGuideStarFromImage() override;

  private:
    // One goto step: the request, then the mount's one-byte consent ("1").
    void coordinateStep(const std::string& request, const char* refusedFormat,
                        const char* noReplyText);

    ScriptMountParts p_;
};

}  // namespace nj::app
