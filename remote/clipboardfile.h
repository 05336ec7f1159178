#pragma once
// The clipboard of a session without a display: one user-only file in
// $XDG_RUNTIME_DIR that the starter writes and the main program reads, so
// clipboard control works headless too.
#include <optional>
#include <string>

namespace nj::remote {

inline constexpr const char* clipboardFileName = "nightjar-clipboard.txt";

// The file's path; empty when $XDG_RUNTIME_DIR is not set.
std::string clipboardFilePath();

// Replaces the text in one step (a new file renamed over the old), readable
// and writable by the user alone. False when that fails.
bool writeClipboardFile(const std::string& text);
// The text; nullopt when there is none, or when the file is not a regular
// file of ours that only we can read and write.
std::optional<std::string> readClipboardFile();
void removeClipboardFile();

}  // namespace nj::remote
