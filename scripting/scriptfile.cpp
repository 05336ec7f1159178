/*
 * Hands out a script in pieces through one C stream and lets a caller save an offset with position
 * and go back to it with seek. With no file open, readLine gives nullopt, position -1 and seek
 * false; seek refuses that -1 as well.
 */
#include "scripting/scriptfile.h"

#include <cstring>

namespace nj::scripting {

bool ScriptFile::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "r");
    return file_ != nullptr;
}

void ScriptFile::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

std::optional<std::string> ScriptFile::readLine() {
    if (!file_) return std::nullopt;
    char buffer[scriptLineBufferSize];
    if (!std::fgets(buffer, sizeof buffer, file_)) return std::nullopt;
    std::string line(buffer, std::strlen(buffer));
    // "ab\r\n" loses the character at index 2 and becomes "ab\n"; the line feed stays for the
    // caller.
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n')
        line.erase(line.size() - 2, 1);
    return line;
}

long ScriptFile::position() const {
    return file_ ? std::ftell(file_) : -1;
}

bool ScriptFile::seek(long position) {
    return file_ && position >= 0 && std::fseek(file_, position, SEEK_SET) == 0;
}

std::string withoutLineEnd(const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace nj::scripting
