#pragma once
#include <string>

namespace nj::host {

// Redraw hints: 0 a full redraw, 97 a new image during capture, 98 only the
// caption changed (the image is not shown during capture).
enum RedrawHint : int { redrawFull = 0, redrawCaptureImage = 97, redrawCaptionOnly = 98 };

class Window {
  public:
    virtual ~Window() = default;
    virtual void setWindowTitle(const std::string& title) = 0;
    // A short text in a field of its own in the status bar; empty hides it.
    virtual void setStatusField(const std::string& /*text*/) {}
    virtual void requestRedraw(int hint) = 0;
    // The wait cursor stacks: each push is undone by one pop.
    virtual void pushWaitCursor() = 0;
    virtual void popWaitCursor() = 0;
    virtual void focusView() = 0;
    // Sizes the main window around an image of this size.
    virtual void fitWindowToImage(int imageWidth, int imageHeight) = 0;
    virtual void requestQuit() = 0;
    // Opens a file the program wrote (a text report) in the user's own
    // viewer. False when no viewer could be started.
    virtual bool openDocument(const std::string& path) = 0;
};

}  // namespace nj::host
