#pragma once
// A script file read line by line: at most 254 characters make one line (a
// longer physical line is read as several), a carriage return before the
// line feed is dropped, a UTF-8 byte order mark at the start of the file is
// skipped, and the position after each line can be returned to.
#include <cstdio>
#include <optional>
#include <string>

namespace nj::scripting {

inline constexpr int scriptLineBufferSize = 255;

class ScriptFile {
  public:
    ScriptFile() = default;
    ~ScriptFile() { close(); }
    ScriptFile(const ScriptFile&) = delete;
    ScriptFile& operator=(const ScriptFile&) = delete;

    // Closes any open file first; false when the path cannot be read.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return file_ != nullptr; }
    // The next line with its line feed when it had one; nullopt at the end.
    std::optional<std::string> readLine();
    // The byte offset of the next line, and a jump back to one.
    long position() const;
    bool seek(long position);
    // The number, from 1, of the line in the file that the last line read
    // began on; 0 before the first.
    int lineNumber() const { return lineNumber_; }

  private:
    std::FILE* file_ = nullptr;
    // Line feeds before the next line to read.
    int lineFeedsBefore_ = 0;
    int lineNumber_ = 0;
};

// The line without its line end.
std::string withoutLineEnd(const std::string& line);

}  // namespace nj::scripting
