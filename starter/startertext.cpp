/*
 * Joins the arguments into one line, takes the tail that starts at a marker, and splits that tail
 * at maxTransferLength: transferText returns the front and leftOutText the rest, so the two
 * together give the whole tail again.
 */
#include "starter/startertext.h"

namespace nj::starter {

std::string joinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line += ' ';
        line += argv[i];
    }
    return line;
}

namespace {

// From the marker that wins to the end of the line.
std::optional<std::string_view> fullTransferText(std::string_view commandLine,
                                                 std::size_t searchFrom) {
    // "/winctc" wins even when it stands later: "/nj a /winctc b" gives "/winctc b". "/nj" is
    // tried only when the first search finds nothing.
    std::size_t from = commandLine.find("/winctc", searchFrom);
    if (from == std::string_view::npos) from = commandLine.find("/nj", searchFrom);
    if (from == std::string_view::npos) return std::nullopt;
    return commandLine.substr(from);
}

}  // namespace

std::optional<std::string> transferText(std::string_view commandLine, std::size_t searchFrom) {
    const std::optional<std::string_view> full = fullTransferText(commandLine, searchFrom);
    if (!full) return std::nullopt;
    return std::string(full->substr(0, maxTransferLength));
}

std::string leftOutText(std::string_view commandLine, std::size_t searchFrom) {
    const std::optional<std::string_view> full = fullTransferText(commandLine, searchFrom);
    // A tail of exactly 63 characters leaves nothing out; one of 70 leaves the last 7.
    if (!full || full->size() <= maxTransferLength) return {};
    return std::string(full->substr(maxTransferLength));
}

std::string cutNotice(const std::string& leftOut) {
    return "njstarter: the text is cut to " + std::to_string(maxTransferLength) +
           " characters; left out: \"" + leftOut + "\"";
}

}  // namespace nj::starter
