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

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path sandbox = makeSandbox();
    if (!sandbox.empty()) {
        const std::pair<const char*, const char*> dirs[] = {
            {"HOME", "home"},
            {"XDG_CONFIG_HOME", "config"},
            {"XDG_DATA_HOME", "data"},
            {"XDG_STATE_HOME", "state"},
            {"XDG_CACHE_HOME", "cache"},
            {"XDG_RUNTIME_DIR", "runtime"},
        };
        for (const auto& [variable, name] : dirs) {
            std::filesystem::create_directories(sandbox / name);
            setenv(variable, (sandbox / name).c_str(), 1);
        }
    }
    setenv("TZ", "UTC", 1);
    tzset();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (!sandbox.empty()) std::filesystem::remove_all(sandbox, ignored);
    return result;
}
