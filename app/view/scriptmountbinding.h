#pragma once
// The mount commands of scripts ("opencommport:", "closecommport:" and the
// goto commands) carried out on the view's shared mount port, or on the
// INDI telescope when the guide port is INDI.
#include <string>

#include "scripting/scriptoperations.h"

namespace nj::app {

class CNightjarView;

class ScriptMountBinding : public scripting::ScriptMount {
  public:
    explicit ScriptMountBinding(CNightjarView& view) : view_(view) {}

    bool openPort(int number) override;
    void closePort() override;
    bool portOpen() const override;
    void gotoExchange(const scripting::GotoCommands& commands, bool altAz) override;
    void setAutoguide(bool on) override;
    void takeNextGuideStarFromImage() override;

  private:
    void serialGoto(const scripting::GotoCommands& commands, bool altAz);
    // The same target through the INDI telescope's coordinates.
    void indiGoto(const scripting::GotoCommands& commands, bool altAz);

    CNightjarView& view_;
};

}  // namespace nj::app
