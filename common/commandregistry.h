#pragma once
// Menu commands by key. Each subsystem registers its own commands (handler
// and update rule) under stable keys; the window binds menu items to keys and
// asks the registry what to show and what to run. A key nobody registered is
// a command that is not built yet.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nj::common {

// A command's key, e.g. "dark.fromImage". Subsystems declare theirs as
// constants so that a misspelt key does not compile.
using CommandKey = std::string_view;

struct CommandState {
    bool enabled = true;
    bool checked = false;
    std::string text;  // the menu text
};

// The update rule; an empty text in its answer means the command's own text.
// Rules may correct state they find stale (a dark flag without a dark).
using CommandRule = std::function<CommandState()>;

class CommandRegistry {
  public:
    // Registers or replaces a command. Without a rule it is always enabled.
    void add(CommandKey key, std::string text, std::function<void()> handler,
             CommandRule rule = {});

    bool has(CommandKey key) const;
    // The menu text as built in; empty for an unknown key.
    std::string text(CommandKey key) const;
    // An unknown key is disabled with an empty text.
    CommandState state(CommandKey key) const;
    // Runs the handler when the rule enables it; false when it did not run.
    bool run(CommandKey key) const;
    // Every registered key, sorted.
    std::vector<std::string> keys() const;

    // One rule for many commands: while condition() holds, the commands of
    // keys show disabled whatever their own rule says, and run() calls
    // refused with the command's menu text instead of running it.
    void holdWhile(std::vector<std::string> keys, std::function<bool()> condition,
                   std::function<void(const std::string& text)> refused);

  private:
    struct Command {
        std::string text;
        std::function<void()> handler;
        CommandRule rule;
    };
    struct Hold {
        std::set<std::string, std::less<>> keys;
        std::function<bool()> condition;
        std::function<void(const std::string&)> refused;
    };
    const Command* find(CommandKey key) const;
    // The hold in force over a command, if any.
    const Hold* holding(CommandKey key) const;

    std::vector<Hold> holds_;

    std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace nj::common
