/*
 * Answers the program's prompts at once, so that a benchmark can run code that would otherwise
 * wait for a user.
 */
#pragma once
// Prompts for the benchmarks: messages go to stderr, dialogs are cancelled.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/prompts.h"

namespace nj::bench {

class QuietPrompts : public host::Prompts {
  public:
    host::MessageResult messageBox(const host::MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return host::MessageResult::Ok;
    }
    std::optional<std::vector<std::string>> openFileDialog(
        const host::FileDialogRequest&) override {
        // No value at all means no choice was made, which differs from a list without names.
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    // Returns without touching the dialog's model, which keeps its initial values.
    bool runDialog(host::DialogModel&) override { return false; }
};

}  // namespace nj::bench
