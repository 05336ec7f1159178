/*
 * Turns a bar-separated filter string into Qt name filters and completes file names. The string is
 * cut at the bars, then read two fields at a time: the first gives the description without its
 * trailing group, the second the patterns in Qt's spelling. Pairs without patterns are left out,
 * and the joined form is built from the same list.
 */
#include "app/qt/filefilter.h"

#include <filesystem>

namespace nj::qt {

namespace {

std::vector<std::string> splitBars(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '|') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last field has no bar after it, so it is added here; for input ending in a bar it is
    // empty and the loop below drops it.
    parts.push_back(part);
    // The form ends in "||": drop the empty tail.
    while (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// "*.fit;*.fts" -> "*.fit *.fts", with characters Qt cannot parse replaced.
std::string qtPatterns(const std::string& patterns) {
    std::string out;
    for (char c : patterns) {
        if (c == ';' || c == ',') {
            // A run of separators yields one blank, and a leading separator none.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else if (c == '(' || c == ')') {
            out += '?';
        } else {
            out += c;
        }
    }
    return trim(out);
}

// The description without a trailing "(...)" group, which may itself hold parentheses.
std::string bareDescription(const std::string& description) {
    std::string text = trim(description);
    if (text.empty() || text.back() != ')') return text;
    int depth = 0;
    // Walks back from the closing parenthesis to its match: "Raw (*(red).fit)" gives "Raw".
    // Without a match the text is returned whole.
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == ')') ++depth;
        if (text[i] == '(' && --depth == 0) return trim(text.substr(0, i));
    }
    return text;
}

}  // namespace

std::vector<std::string> qtNameFilters(const std::string& classicFilter) {
    const std::vector<std::string> parts = splitBars(classicFilter);
    std::vector<std::string> filters;
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        // A last field without a partner serves as both: "*.fit" gives "*.fit (*.fit)".
        const std::string patterns = qtPatterns(i + 1 < parts.size() ? parts[i + 1] : parts[i]);
        if (patterns.empty()) continue;
        const std::string description = bareDescription(parts[i]);
        filters.push_back(description.empty() ? "(" + patterns + ")"
                                              : description + " (" + patterns + ")");
    }
    return filters;
}

std::string qtFilterString(const std::string& classicFilter) {
    std::string joined;
    for (const std::string& filter : qtNameFilters(classicFilter)) {
        if (!joined.empty()) joined += ";;";
        joined += filter;
    }
    return joined;
}

std::string withDefaultExtension(const std::string& path, const std::string& extension) {
    if (path.empty() || extension.empty()) return path;
    // Only the last path component counts, so "/data.d/m42" still gets the extension.
    if (std::filesystem::path(path).has_extension()) return path;
    return path + (extension.front() == '.' ? "" : ".") + extension;
}

}  // namespace nj::qt
