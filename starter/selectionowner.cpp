#include "starter/selectionowner.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <cstdlib>

namespace nj::starter {

namespace {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The selection's owner window; 0 (none) when nobody owns it or the server
// does not answer.
std::uint32_t ownerOf(xcb_connection_t* c, std::uint32_t atom) {
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom), nullptr);
    if (!reply) return XCB_NONE;
    const std::uint32_t owner = reply->owner;
    std::free(reply);
    return owner;
}

}  // namespace

bool SelectionOwner::noteOwner() {
    xcb_connection_t* c = connection();
    if (!c) return false;
    static const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!reply) return false;
    atom_ = reply->atom;
    std::free(reply);
    owner_ = ownerOf(c, atom_);
    return owner_ != XCB_NONE;
}

bool SelectionOwner::stillOwner() const {
    xcb_connection_t* c = connection();
    if (!c || owner_ == XCB_NONE) return true;  // nothing to ask: Qt's own signal decides
    // A connection the server has closed cannot serve the text any more.
    if (xcb_connection_has_error(c)) return false;
    return ownerOf(c, atom_) == owner_;
}

}  // namespace nj::starter
