#pragma once
// Scripts run on a view over the test host, with the sky simulator as the
// camera and the window drawn after each redraw request.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/view/nightjarview.h"
#include "sources/simulatorsource.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::test {

class ScriptTest : public ::testing::Test {
  public:
    ScriptTest() : view(host) {
        view.captureSettings.imageDirectory = dir.dir();
        view.captureSettings.fileNamePrefix = "night-";
        // As the window does: each drawing ends a wait for it and puts the title back.
        host.drawView = [this] {
            view.viewDrawn();
            host.setWindowTitle(view.display.titleText);
        };
        // Relative names in scripts resolve in the current directory.
        std::filesystem::current_path(dir.path());
    }
    ~ScriptTest() override { std::filesystem::current_path(startDirectory_); }

    std::string writeScript(const std::string& name, const std::string& text) {
        std::ofstream(dir.file(name), std::ios::binary) << text;
        return dir.file(name);
    }
    void run(const std::string& text) { view.script.runScript(writeScript("script.txt", text)); }

    void connectSimulator(int width = 160, int height = 120) {
        auto simulator = std::make_unique<sources::SimulatorSource>(host, host);
        simulator->setFrameSize(width, height);
        ASSERT_TRUE(view.connectSource(std::move(simulator)));
    }

    std::string readText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The texts "message:" put in the title, in order.
    std::vector<std::string> scriptMessages() const {
        std::vector<std::string> texts;
        const std::string prefix = "Nightjar - script message: ";
        for (const std::string& title : host.titles)
            if (title.rfind(prefix, 0) == 0) texts.push_back(title.substr(prefix.size()));
        return texts;
    }

    TempDir dir;
    TestHost host;
    app::CNightjarView view;

  private:
    std::filesystem::path startDirectory_ = std::filesystem::current_path();
};

}  // namespace nj::test
