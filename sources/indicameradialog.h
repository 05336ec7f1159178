#pragma once
// "INDI camera": the INDI server the camera library talks to and the camera
// on it, kept in the settings.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/prompts.h"

namespace nj::sources {

struct IndiCameraDialog : host::DialogModel {
    static constexpr std::string_view serverLabel = "Server (host:port)";
    static constexpr std::string_view cameraLabel = "Camera";
    static constexpr std::string_view listLabel = "Connect";
    // Shown for an empty device: whichever camera the server has first.
    static constexpr std::string_view firstCamera = "(the first camera of the server)";

    std::string server;
    std::string device;  // empty: the first camera of the server
    // Asks the server for its cameras (the window goes on meanwhile); false
    // when the server did not answer. The shell calls it for "Connect".
    std::function<bool(const std::string& server, std::vector<std::string>& cameras)> listCameras;
    std::string_view caption() const override { return "INDI camera"; }
};

// What "Connect" shows under the list: how many cameras, or that the server
// did not answer.
std::string indiListingText(bool answered, std::size_t cameras, const std::string& server);

}  // namespace nj::sources
