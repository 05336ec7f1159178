#pragma once
// Every script command as data: its name (with the colon), the form of its
// argument and a one-line help text, plus the function that carries it out.
// The manual's script reference is generated from this table.
#include <span>
#include <string_view>

namespace nj::scripting {

struct ScriptRun;

enum class ScriptArgument {
    none,
    number,         // a decimal integer
    real,           // a floating-point number
    text,           // the rest of the line
    optionalName,   // a file name, or nothing for the automatic name
    timeOfDay,      // hh:mm:ss
    aviFields,      // seconds,fps,file
    videoFields,    // frames,seconds,file
    starsAndName,   // a star count, a blank, a file name
    starsAndRange,  // a star count, a blank, a range
    range,          // first;last file of a numbered series
    equatorial,     // 12 34.5 N54 32
    altAz,          // +12 34 355 32
    equatorialHp,   // 12 34 56 N65 43 21
};

struct ScriptCommand {
    std::string_view name;
    ScriptArgument argument;
    std::string_view help;
    void (*run)(ScriptRun& run);
};

// In the order lines are compared with them. No name is a prefix of another.
std::span<const ScriptCommand> scriptCommands();

// How an argument form is written in the reference.
std::string_view argumentSyntax(ScriptArgument argument);

}  // namespace nj::scripting
