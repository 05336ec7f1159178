/*
 * Loads its own copy of the camera library, asks it for a server's cameras while the event loop
 * keeps running, and splits the newline-separated answer into a list. The text for the dialog's
 * result line is worded here too.
 */
#include "sources/indicameras.h"

#include <sstream>

#include "common/textformat.h"
#include "host/pumpwhile.h"
#include "sources/artemislibrary.h"
#include "sources/indicameradialog.h"

namespace nj::sources {

bool listIndiCameras(host::EventLoop& loop, host::Clocks& clocks, const std::string& library,
                     const std::string& server, std::vector<std::string>& cameras) {
    cameras.clear();
    ArtemisLibrary lister;
    if (!lister.load(library) || !lister.has("ArtemisListCameras")) return false;
    int count = -1;
    std::string names;
    host::runWhilePumping(loop, clocks, [&] { count = lister.listCameras(server, names); });
    std::istringstream lines(names);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) cameras.push_back(line);
    // A count of 0 still returns true: the server answered but has no camera, which
    // indiListingText words differently from silence.
    return count >= 0;
}

std::string indiListingText(bool answered, std::size_t cameras, const std::string& server) {
    if (!answered) return "The INDI server " + server + " does not answer.";
    if (cameras == 0) return "The INDI server " + server + " has no camera.";
    return common::format("%d camera%s on %s", static_cast<int>(cameras), cameras == 1 ? "" : "s",
                          server.c_str());
}

}  // namespace nj::sources
