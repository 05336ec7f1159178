/*
 * Binds the two menu commands to one runner, held by reference, so it must outlive the registered
 * actions.
 */
#include "scripting/scriptcommands.h"

namespace nj::scripting {

void registerScriptCommands(common::CommandRegistry& registry, ScriptRunner& runner) {
    registry.add(runScriptKey, "Run script", [&runner] { runner.runScriptCommand(); });
    registry.add(defaultScriptKey, "Default script", [&runner] { runner.defaultScriptCommand(); });
}

}  // namespace nj::scripting
