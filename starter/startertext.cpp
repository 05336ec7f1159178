/*
 * Joins the program's arguments into one line and cuts the transfer text out of it, from a marker
 * onwards and limited in length.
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

std::optional<std::string> transferText(std::string_view commandLine, std::size_t searchFrom) {
    std::size_t from = commandLine.find("/winctc", searchFrom);
    // "/nj" is tried only when no "/winctc" follows searchFrom, so "/winctc" wins even behind an
    // earlier "/nj".
    if (from == std::string_view::npos) from = commandLine.find("/nj", searchFrom);
    if (from == std::string_view::npos) return std::nullopt;
    return std::string(commandLine.substr(from, maxTransferLength));
}

}  // namespace nj::starter
