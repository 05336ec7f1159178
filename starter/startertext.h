#pragma once
// What njstarter puts on the clipboard: its command line from the first
// "/nj", or from the first "/winctc" when that occurs, at most 63 characters.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nj::starter {

inline constexpr std::size_t maxTransferLength = 63;

inline constexpr const char* missingSwitchesText =
    "Command line lacks essential switches.\nCommand line should start with\n/nj\nfollowed by "
    "other \n/?\nswitches that are then put on the clipboard as text.\nNightjar may monitor the "
    "clipboard for a text item beginning with:\n/nj";
inline constexpr const char* clipboardFailedText = "Unable to open the clipboard for the transfer";

// The full command line, program path included: the arguments joined by blanks.
std::string joinCommandLine(int argc, const char* const* argv);

// The transfer text, cut to 63 characters; nullopt when the command line
// holds neither marker. The markers are looked for from searchFrom on: the
// program's own path ("/usr/bin/njstarter") holds "/nj" and is no request.
std::optional<std::string> transferText(std::string_view commandLine, std::size_t searchFrom = 0);
// What the cut to 63 characters leaves out of the transfer text; empty when
// it fits.
std::string leftOutText(std::string_view commandLine, std::size_t searchFrom = 0);
// "njstarter: the text is cut to 63 characters; left out: ..." for stderr.
std::string cutNotice(const std::string& leftOut);

}  // namespace nj::starter
