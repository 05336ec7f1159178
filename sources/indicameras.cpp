#include "sources/indicameras.h"

#include <atomic>
#include <sstream>
#include <thread>

#include "common/textformat.h"
#include "sources/artemislibrary.h"
#include "sources/indicameradialog.h"

namespace nj::sources {

namespace {

constexpr int listPollMs = 20;

}  // namespace

bool listIndiCameras(host::EventLoop& loop, host::Clocks& clocks, const std::string& library,
                     const std::string& server, std::vector<std::string>& cameras) {
    cameras.clear();
    ArtemisLibrary lister;
    if (!lister.load(library) || !lister.has("ArtemisListCameras")) return false;
    std::atomic<bool> done{false};
    int count = -1;
    std::string names;
    std::thread worker([&] {
        count = lister.listCameras(server, names);
        done = true;
    });
    while (!done) loop.pumpMessagesUntil(clocks.processClockMs() + listPollMs);
    worker.join();
    std::istringstream lines(names);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) cameras.push_back(line);
    return count >= 0;
}

std::string indiListingText(bool answered, std::size_t cameras, const std::string& server) {
    if (!answered) return "The INDI server " + server + " does not answer.";
    if (cameras == 0) return "The INDI server " + server + " has no camera.";
    return common::format("%d camera%s on %s", static_cast<int>(cameras), cameras == 1 ? "" : "s",
                          server.c_str());
}

}  // namespace nj::sources
