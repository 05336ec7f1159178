#pragma once
// Whether this program still owns the clipboard, asked of the X server
// itself: when another program clears the clipboard (sets no owner), Qt
// goes on believing it owns it and says nothing.
#include <cstdint>

namespace nj::starter {

class SelectionOwner {
  public:
    // Notes who owns the clipboard now (this program, just after it put its
    // text there). False when the display is not an X11 one.
    bool noteOwner();
    // False once the owner noted is no longer the owner: another program
    // took the clipboard, cleared it or replaced its text.
    bool stillOwner() const;

  private:
    std::uint32_t atom_ = 0;
    std::uint32_t owner_ = 0;
};

}  // namespace nj::starter
