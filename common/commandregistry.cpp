/*
 * Stores commands in a sorted map and answers for them by key. The queries for a single command
 * share one lookup and turn its null result into a neutral answer. Running a command consults its
 * rule first, so a disabled one never starts.
 */
#include "common/commandregistry.h"

namespace nj::common {

void CommandRegistry::add(CommandKey key, std::string text, std::function<void()> handler,
                          CommandRule rule) {
    commands_.insert_or_assign(std::string(key),
                               Command{std::move(text), std::move(handler), std::move(rule)});
}

const CommandRegistry::Command* CommandRegistry::find(CommandKey key) const {
    // The map's std::less<> compares the view directly, without building a string.
    const auto it = commands_.find(key);
    return it == commands_.end() ? nullptr : &it->second;
}

bool CommandRegistry::has(CommandKey key) const {
    return find(key) != nullptr;
}

std::string CommandRegistry::text(CommandKey key) const {
    const Command* command = find(key);
    return command ? command->text : std::string();
}

CommandState CommandRegistry::state(CommandKey key) const {
    const Command* command = find(key);
    if (!command) return CommandState{false, false, {}};
    // Without a rule the defaults apply: enabled and unchecked.
    CommandState state = command->rule ? command->rule() : CommandState{};
    if (state.text.empty()) state.text = command->text;
    return state;
}

bool CommandRegistry::run(CommandKey key) const {
    const Command* command = find(key);
    if (!command || !state(key).enabled) return false;
    // The handler may replace commands; it works on its own copy.
    const std::function<void()> handler = command->handler;
    // Calling an empty std::function would throw; such a command still counts as run.
    if (handler) handler();
    return true;
}

std::vector<std::string> CommandRegistry::keys() const {
    std::vector<std::string> all;
    for (const auto& [key, command] : commands_) all.push_back(key);
    return all;
}

}  // namespace nj::common
