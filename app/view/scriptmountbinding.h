#pragma once
// The mount commands of scripts ("opencommport:", "closecommport:" and the
// goto commands) carried out on the view's shared mount port.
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
    void gotoExchange(const std::string& first, const std::string& second, const std::string& slew,
                      bool altAz) override;
    void setAutoguide(bool on) override;
    void takeNextGuideStarFromImage() override;

  private:
    CNightjarView& view_;
};

}  // namespace nj::app
