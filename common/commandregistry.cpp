/*
 * Keeps commands in a sorted map and holds in a list beside it. Showing and running share one
 * path: state() asks the command's rule, then lets a hold in force override it, and run() consults
 * both before calling the handler. Rules and hold conditions are evaluated afresh on each query,
 * so nothing has to announce a change.
 */
#include "common/commandregistry.h"

namespace nj::common {

void CommandRegistry::add(CommandKey key, std::string text, std::function<void()> handler,
                          CommandRule rule) {
    commands_.insert_or_assign(std::string(key),
                               Command{std::move(text), std::move(handler), std::move(rule)});
}

const CommandRegistry::Command* CommandRegistry::find(CommandKey key) const {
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
    CommandState state = command->rule ? command->rule() : CommandState{};
    if (state.text.empty()) state.text = command->text;
    // Applied after the rule, so a hold can only disable; the rule's checked mark and text stay.
    if (holding(key)) state.enabled = false;
    return state;
}

void CommandRegistry::holdWhile(std::vector<std::string> keys, std::function<bool()> condition,
                                std::function<void(const std::string& text)> refused) {
    holds_.push_back({{keys.begin(), keys.end()}, std::move(condition), std::move(refused)});
}

const CommandRegistry::Hold* CommandRegistry::holding(CommandKey key) const {
    // Holds are tried in the order added; the first in force supplies the refusal.
    for (const Hold& hold : holds_)
        if (hold.keys.count(key) && hold.condition && hold.condition()) return &hold;
    return nullptr;
}

bool CommandRegistry::run(CommandKey key) const {
    const Command* command = find(key);
    if (!command) return false;
    // Checked before state() so that refused gets called; a command disabled by its own rule
    // returns false without it.
    if (const Hold* hold = holding(key)) {
        if (hold->refused) hold->refused(command->text);
        return false;
    }
    if (!state(key).enabled) return false;
    // The handler may replace commands; it works on its own copy.
    const std::function<void()> handler = command->handler;
    // An empty handler still counts as run.
    if (handler) handler();
    return true;
}

std::vector<std::string> CommandRegistry::keys() const {
    std::vector<std::string> all;
    for (const auto& [key, command] : commands_) all.push_back(key);
    return all;
}

}  // namespace nj::common
