/*
 * Cuts command lines apart for two uses: splitExecutable() gives a rough pair of strings for a
 * message, and splitWords() gives the separate words of the line. Neither calls the other or keeps
 * state between calls.
 */
#include "remote/commandline.h"

namespace nj::remote {

// The blank after an unquoted program is dropped, but text after a closing quote stays whole: "a
// b" -x gives arguments with a leading blank, prog -x gives just -x.
CommandLineParts splitExecutable(std::string_view commandLine) {
    if (!commandLine.empty() && commandLine.front() == '"') {
        const std::size_t close = commandLine.find('"', 1);
        if (close != std::string_view::npos) {
            return {std::string(commandLine.substr(0, close + 1)),
                    std::string(commandLine.substr(close + 1))};
        }
        // An opening quote without a partner: the whole line counts as the executable.
        return {std::string(commandLine), {}};
    }
    const std::size_t blank = commandLine.find(' ');
    if (blank == std::string_view::npos) return {std::string(commandLine), {}};
    return {std::string(commandLine.substr(0, blank)), std::string(commandLine.substr(blank + 1))};
}

std::optional<std::vector<std::string>> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    // Set by quotes too, so '' adds an empty word instead of vanishing.
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i == line.size()) return std::nullopt;
            word += line[i];
        } else if (c == '\'') {
            const std::size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            word += line.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i == line.size()) return std::nullopt;
                const char q = line[i];
                if (q == '"') break;
                // Before any other character the backslash stays in the word: "\d" gives \d.
                if (q == '\\' && i + 1 < line.size() &&
                    std::string_view("\"\\$`\n").find(line[i + 1]) != std::string_view::npos) {
                    word += line[++i];
                } else {
                    word += q;
                }
            }
        } else {
            word += c;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

}  // namespace nj::remote
