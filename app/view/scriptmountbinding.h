#pragma once
// The mount commands of scripts ("opencommport:", "closecommport:" and the
// goto commands) carried out on the mount port that autoguiding shares, or
// on the INDI telescope when the guide port is INDI.
#include <string>

#include "guiding/autoguider.h"
#include "host/prompts.h"
#include "host/statuslog.h"
#include "scripting/scriptoperations.h"

namespace nj::app {

// What the mount commands work on; every part outlives the binding.
struct ScriptMountParts {
    host::Prompts& prompts;
    host::StatusLogSink& log;
    // Opens, closes and hands out the mount's serial port, and connects the
    // INDI telescope.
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
    void gotoExchange(const scripting::GotoCommands& commands, bool altAz) override;
    void setAutoguide(bool on) override;
    void takeNextGuideStarFromImage() override;

  private:
    // One goto step: the request, then the mount's one-byte consent ("1").
    void coordinateStep(const std::string& request, const char* refusedFormat,
                        const char* noReplyText);

    void serialGoto(const scripting::GotoCommands& commands, bool altAz);
    // The same target through the INDI telescope's coordinates.
    void indiGoto(const scripting::GotoCommands& commands, bool altAz);

    ScriptMountParts p_;
};

}  // namespace nj::app
