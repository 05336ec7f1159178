#pragma once
// The cooled-camera tests' program: a view whose camera library reaches an
// INDI server running the CCD simulator, set as the user sets it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "common/textformat.h"
#include "imagefiles/fitsreader.h"
#include "sources/artemissource.h"
#include "sources/sourcecommands.h"
#include "sources/v4l2dialogs.h"
#include "tests/support/indiserver.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"
#include "tests/view/viewcapture.h"

namespace nj::app {

namespace fs = std::filesystem;

class ArtemisCaptureTest : public ::testing::Test {
  protected:
    ArtemisCaptureTest() : view(host) {
        captureInto(view, dir.dir(), "ccd-");
        view.captureSettings.captureMethod = common::CaptureMethod::scratchFile;
        view.longExposure.exposureMs = 200;
        view.deviceSettings.artemisLibrary = NJ_ARTEMIS_LIBRARY;
    }

    void SetUp() override {
        ASSERT_TRUE(server.running()) << "indiserver with indi_simulator_ccd did not start";
        view.deviceSettings.indiServer = server.address();
        view.deviceSettings.indiCamera.clear();
    }

    void connectCamera() {
        view.runCommand(sources::connectArtemisKey);
        ASSERT_TRUE(host.logged("Artemis driver connected"));
        ASSERT_NE(view.connectedSource(), nullptr);
    }

    // Sets a camera's number vector as another client would (the elements
    // and values each joined by ";"), and waits until the server reports
    // the values back.
    void setCamera(const std::string& vector, const std::string& elements,
                   const std::vector<int>& values) {
        std::string joined;
        for (int v : values) joined += (joined.empty() ? "" : ";") + std::to_string(v);
        ASSERT_TRUE(server.setProperty("CCD Simulator." + vector + "." + elements + "=" + joined))
            << vector;
        std::vector<std::string> names;
        for (std::size_t at = 0, next; at <= elements.size(); at = next + 1) {
            next = std::min(elements.find(';', at), elements.size());
            names.push_back(elements.substr(at, next - at));
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (std::size_t i = 0; i < names.size(); ++i)
            while (std::stod(server.property("CCD Simulator." + vector + "." + names[i])) !=
                   values[i]) {
                ASSERT_LT(std::chrono::steady_clock::now(), limit) << vector << "." << names[i];
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
    }

    int logCount(const std::string& line) const {
        return static_cast<int>(std::count(host.logLines.begin(), host.logLines.end(), line));
    }

    int lostReports() const {
        return static_cast<int>(
            std::count_if(host.messages.begin(), host.messages.end(), [](const std::string& m) {
                return m.starts_with("The video capture device is no longer accessible");
            }));
    }

    // The camera's exposure state as the server reports it, waited for in
    // real time (the camera's own) up to a few seconds.
    bool exposureStateBecomes(const std::string& state) const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server.property("CCD Simulator.CCD_EXPOSURE._STATE") != state) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    test::IndiServer server;
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

}  // namespace nj::app
