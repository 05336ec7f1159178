// A run killed while writing leaves temporaries behind; the next start
// removes those of every kind: images, the settings file, the clipboard file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/view/nightjarview.h"
#include "remote/clipboardfile.h"
#include "tests/support/endedpid.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

namespace fs = std::filesystem;

// Plants one unfinished file beside the settings file and one beside the clipboard file, both
// carrying the number of an ended process, and expects the next view to delete both while it
// starts. An earlier view serves only to tell where the settings folder is.
TEST(StaleTemporaries, TheNextStartRemovesThoseOfEveryKind) {
    test::TestHost host;
    fs::path settingsFolder;
    {
        CNightjarView first(host);
        // Otherwise this view would write its settings into the folder as it ends.
        first.saveSettingsAtExit = false;
        settingsFolder = first.settingsFilePath().parent_path();
    }
    fs::create_directories(settingsFolder);
    const std::string dead = std::to_string(test::endedPid());
    const fs::path settingsTemporary = settingsFolder / (".nightjar-" + dead + "-0.part");
    std::ofstream(settingsTemporary) << "[half a settings file";
    const std::string clipboard = remote::clipboardFilePath();
    ASSERT_FALSE(clipboard.empty()) << "the tests give every program an XDG_RUNTIME_DIR";
    fs::create_directories(fs::path(clipboard).parent_path());
    // The differing last number, 0 or 1, must not matter for the removal.
    const fs::path clipboardTemporary =
        fs::path(clipboard).parent_path() / (".nightjar-" + dead + "-1.part");
    std::ofstream(clipboardTemporary) << "/nj";

    CNightjarView view(host);
    view.saveSettingsAtExit = false;
    EXPECT_FALSE(fs::exists(settingsTemporary));
    EXPECT_FALSE(fs::exists(clipboardTemporary));
    // One total covers both folders, so the two removals share a single log line.
    EXPECT_TRUE(host.logged("Removed 2 temporary files left by an earlier run"));
}

}  // namespace
}  // namespace nj::app
