#pragma once
// Splitting a command line into a program and its arguments without a shell.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nj::remote {

// The command line as its failure message shows it: a leading double-quoted
// part (quotes kept) or the text before the first blank, and the rest after
// that quote or blank.
struct CommandLineParts {
    std::string executable;
    std::string arguments;
};
CommandLineParts splitExecutable(std::string_view commandLine);

// Words as a POSIX shell splits them, without any expansion: blanks separate
// words; single quotes keep everything literally; double quotes keep
// everything but a backslash before " \ $ ` and newline; a backslash outside
// quotes keeps the next character. nullopt when a quote is left open or the
// line ends in a lone backslash.
std::optional<std::vector<std::string>> splitWords(std::string_view commandLine);

}  // namespace nj::remote
