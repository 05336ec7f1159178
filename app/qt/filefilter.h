#pragma once
// The program's file filters come in the classic form
// "Description (*.ext)|*.ext|Other (*.o)|*.o||"; Qt wants
// "Description (*.ext);;Other (*.o)".
#include <string>
#include <vector>

namespace nj::qt {

// One Qt name filter per description/pattern pair. Qt finds the patterns
// in the last parentheses of each filter, so the description's own
// parenthesised pattern is replaced by the pattern field, with ';' as a
// blank. Qt cannot parse parentheses inside a pattern; they become '?'
// ("*(red).fit" -> "*?red?.fit"), which lists the same files and a few more.
std::vector<std::string> qtNameFilters(const std::string& classicFilter);

// The filters joined with ";;" as QFileDialog takes them.
std::string qtFilterString(const std::string& classicFilter);

// The name with the default extension appended when it has none
// ("m42" -> "m42.fit"; "m42.fts" stays); extension given without the dot.
std::string withDefaultExtension(const std::string& path, const std::string& extension);

}  // namespace nj::qt
