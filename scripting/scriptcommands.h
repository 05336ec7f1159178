#pragma once
// "Run script" and "Default script" of the Script menu.
#include "common/commandregistry.h"
#include "scripting/scriptrunner.h"

namespace nj::scripting {

inline constexpr common::CommandKey runScriptKey = "script.run";
inline constexpr common::CommandKey defaultScriptKey = "script.default";

// Both are always enabled, also while a script runs.
void registerScriptCommands(common::CommandRegistry& registry, ScriptRunner& runner);

}  // namespace nj::scripting
