#include "app/view/filestatuslog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/tempdir.h"

namespace nj::app {
namespace {

namespace fs = std::filesystem;

// Started through PATH, argv[0] is the bare name: the log still goes beside
// the program, not into whatever directory the user happens to be in.
TEST(DefaultLogPath, BareProgramNameLogsBesideTheRunningProgram) {
    const fs::path running = fs::read_symlink("/proc/self/exe");
    if (::access(running.parent_path().c_str(), W_OK) != 0)
        GTEST_SKIP() << "the test program's directory cannot be written";
    test::TempDir elsewhere;
    const fs::path cwd = fs::current_path();
    fs::current_path(elsewhere.path());
    const std::string bare = defaultLogPath("nightjar-capture");
    const std::string relative = defaultLogPath("./nightjar-capture");
    fs::current_path(cwd);

    EXPECT_EQ(bare, (running.parent_path() / "nightjar-capture.log").string());
    // A path with a directory is taken as given.
    EXPECT_EQ(fs::path(relative).lexically_normal(), elsewhere.path() / "nightjar-capture.log");
}

}  // namespace
}  // namespace nj::app
