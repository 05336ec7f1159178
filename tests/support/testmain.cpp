// Test entry point: every test program runs with its own HOME, XDG
// directories and time zone, so no test touches the user's files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <string>

namespace {

std::filesystem::path makeSandbox() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nightjar-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// Points HOME and the XDG directories at a fresh folder for every test, so
// that settings one test writes never reach the next one.
class FreshHomePerTest : public testing::EmptyTestEventListener {
  public:
    explicit FreshHomePerTest(std::filesystem::path sandbox) : sandbox_(std::move(sandbox)) {}

    void OnTestStart(const testing::TestInfo&) override {
        const std::filesystem::path home = sandbox_ / ("test-" + std::to_string(++count_));
        const std::pair<const char*, const char*> dirs[] = {
            {"HOME", "home"},
            {"XDG_CONFIG_HOME", "config"},
            {"XDG_DATA_HOME", "data"},
            {"XDG_STATE_HOME", "state"},
            {"XDG_CACHE_HOME", "cache"},
            {"XDG_RUNTIME_DIR", "runtime"},
        };
        for (const auto& [variable, name] : dirs) {
            std::error_code ignored;
            std::filesystem::create_directories(home / name, ignored);
            std::filesystem::permissions(home / name, std::filesystem::perms::owner_all, ignored);
            setenv(variable, (home / name).c_str(), 1);
        }
    }

  private:
    std::filesystem::path sandbox_;
    int count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path sandbox = makeSandbox();
    setenv("TZ", "UTC", 1);
    tzset();
    testing::InitGoogleTest(&argc, argv);
    if (!sandbox.empty())
        testing::UnitTest::GetInstance()->listeners().Append(new FreshHomePerTest(sandbox));
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (!sandbox.empty()) std::filesystem::remove_all(sandbox, ignored);
    return result;
}
