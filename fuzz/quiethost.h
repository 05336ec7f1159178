#pragma once
// Prompts that answer every message with OK and cancel every dialog, and a
// clock that stands still: the readers report through them, and a fuzz run
// must not wait for anybody.
#include "host/clocks.h"
#include "host/prompts.h"

namespace nj::fuzz {

class QuietPrompts : public host::Prompts {
  public:
    host::MessageResult messageBox(const host::MessageBoxRequest&) override {
        return host::MessageResult::Ok;
    }
    std::optional<std::vector<std::string>> openFileDialog(
        const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool runDialog(host::DialogModel&) override { return false; }
    void setMessageListener(host::MessageListener*) override {}
};

class FixedClocks : public host::Clocks {
  public:
    host::WallTime wallClock() const override { return {1700000000, 0}; }
    std::int64_t processClockMs() const override { return 0; }
};

}  // namespace nj::fuzz
