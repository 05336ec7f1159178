/*
 * Reads a script through a C file handle in pieces that fit a fixed buffer, while counting line
 * feeds so that a piece can be traced to its line in the file. Opening and seeking reset that
 * count, and reading moves it on.
 */
#include "scripting/scriptfile.h"

#include <cstring>

namespace nj::scripting {

namespace {

constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

}  // namespace

bool ScriptFile::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "r");
    lineFeedsBefore_ = 0;
    lineNumber_ = 0;
    return file_ != nullptr;
}

void ScriptFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

std::optional<std::string> ScriptFile::readLine() {
    if (!file_) return std::nullopt;
    // Taken before the read moves the position; after a jump back to 0 the mark is skipped again.
    const bool atStart = std::ftell(file_) == 0;
    char buffer[scriptLineBufferSize];
    if (!std::fgets(buffer, sizeof buffer, file_)) return std::nullopt;
    std::string line(buffer, std::strlen(buffer));
    // Editors that save "UTF-8 with BOM" put these three bytes first.
    if (atStart && line.rfind(byteOrderMark, 0) == 0) line.erase(0, 3);
    // A piece without a line feed leaves the count alone, so both pieces of a 300-character line
    // carry the same number.
    lineNumber_ = lineFeedsBefore_ + 1;
    if (!line.empty() && line.back() == '\n') ++lineFeedsBefore_;
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
        line.erase(line.size() - 2, 1);
    return line;
}

long ScriptFile::position() const {
    return file_ ? std::ftell(file_) : -1;
}

// The line count is taken again from the start of the file up to there.
bool ScriptFile::seek(long position) {
    if (!file_ || position < 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    int lineFeeds = 0;
    for (long i = 0; i < position; ++i) {
        const int c = std::fgetc(file_);
        if (c == EOF) break;
        if (c == '\n') ++lineFeeds;
    }
    lineFeedsBefore_ = lineFeeds;
    lineNumber_ = 0;
    // Counting may have stopped early at the end of the file, so the position is set explicitly.
    return std::fseek(file_, position, SEEK_SET) == 0;
}

std::string withoutLineEnd(const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace nj::scripting
