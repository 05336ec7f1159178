// Prints the script command table as the Markdown table of the manual's
// script reference, so the manual lists exactly the commands the
// interpreter knows. Run at build time: nj_script_reference OUTPUT.md
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "scripting/scriptcommandtable.h"

namespace {

// A '|' would end the table cell.
std::string cell(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: nj_script_reference OUTPUT.md\n", stderr);
        return 2;
    }
    const std::string target = argv[1];
    const std::string scratch = target + ".part";
    {
        std::ofstream out(scratch, std::ios::trunc);
        out << "| Command | Argument | What it does |\n|---|---|---|\n";
        for (const nj::scripting::ScriptCommand& command : nj::scripting::scriptCommands()) {
            const std::string_view syntax = nj::scripting::argumentSyntax(command.argument);
            out << "| `" << cell(command.name) << "` | "
                << (syntax.empty() ? std::string() : "`" + cell(syntax) + "`") << " | "
                << cell(command.help) << " |\n";
        }
        if (!out.flush()) {
            std::perror(scratch.c_str());
            return 1;
        }
    }
    // A build-time file: renamed into place so make never sees half of it.
    if (std::rename(scratch.c_str(), target.c_str()) != 0) {
        std::perror(target.c_str());
        return 1;
    }
    return 0;
}
