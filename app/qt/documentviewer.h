#pragma once
// Starts the desktop's file viewer (xdg-open) on one file.
#include <string>

namespace nj::qt {

// The path goes to xdg-open as a single argument, started directly without
// a shell, so no character in it can change what runs. Does not wait for
// the viewer; false when xdg-open could not be started.
bool startDocumentViewer(const std::string& path);

}  // namespace nj::qt
