// Both programs for real: nightjar-ascom started first (no nightjar yet),
// then nightjar offscreen with the sky simulator; an Alpaca client connects,
// exposes, waits for the image and reads it back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/tempdir.h"

extern char** environ;

namespace nj::ascom {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A program run for the length of a test; its output goes to a file.
class Program {
  public:
    // Starts the program named by the first argument, which has to be a path since posix_spawn
    // does not search PATH. The child gets the environment as it is at this moment, so variables
    // must be set before the object is made.
    Program(const std::vector<std::string>& arguments, const fs::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // Comes after the open action because file actions run in order: descriptor 2 becomes a
        // copy of 1, which by then is the output file, and so errors land there too.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // The pointers refer to the caller's strings, which live until the constructor ends. The
        // closing null marks the end of the list for the child.
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // After a failed start pid_ is set back to -1, the value by which the destructor and
        // running() know that there is no child.
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        // This guard is essential: kill with -1 would signal every process the user may signal,
        // and with 0 the test's own process group.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    // With WNOHANG waitpid returns 0 at once while the child lives. An ended child gives its
    // process id and an error gives -1, and both count as not running.
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

  private:
    pid_t pid_ = -1;
};

// A file that does not exist yet gives an empty string, so the text can be polled while the
// program is still starting.
std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Waits (up to a minute on a busy machine) until check() holds.
template <class Check>
bool waitFor(Check check) {
    // 600 rounds with pauses of 100 ms make the minute. The time spent in check() comes on top.
    for (int i = 0; i < 600; ++i) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(EndToEndTest, AnAlpacaClientExposesThroughNightjarAndReadsTheImage) {
    const std::string bin = NJ_BIN_DIR;
    ASSERT_TRUE(fs::exists(bin + "/nightjar") && fs::exists(bin + "/nightjar-ascom"))
        << "build nightjar and nightjar-ascom first";
    test::TempDir dir;
    // A camera type is chosen already, so nightjar asks nothing at start.
    const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
    fs::create_directories(config);
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before any program can read it. DIR points into the test's own folder, which is removed with
    // the test.
    std::ofstream(config / "settings.conf")
        << "[SOFTWARE\\Tarnhill\\Nightjar\\3.4]\nCAMTYPE int 0\nDIR text \"" << dir.dir() << "\"\n";

    // Both ports are 0 so that the test does not collide with a running driver. The HTTP port
    // chosen is then read from the line the driver prints.
    Program driver({bin + "/nightjar-ascom", "--port", "0", "--discovery-port", "0"},
                   dir.path() / "driver.out");
    int port = 0;
    // sscanf returns 1 only when the text in front matched and a number was read, so a
    // half-written line without a number leads to another round.
    ASSERT_TRUE(waitFor([&] {
        return std::sscanf(readText(dir.path() / "driver.out").c_str(),
                           "nightjar-ascom: Alpaca camera on http://127.0.0.1:%d", &port) == 1;
    })) << readText(dir.path() / "driver.out");
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);
    // A failed request or a status other than 200 gives a null JSON value. Its members compare
    // unequal to the expected values, so a waitFor around it simply tries again.
    auto get = [&](const std::string& member) {
        const auto r = client.Get(("/api/v1/camera/0/" + member).c_str());
        return r && r->status == 200 ? json::parse(r->body) : json{};
    };
    auto put = [&](const std::string& member, const std::string& body) {
        const auto r = client.Put(("/api/v1/camera/0/" + member).c_str(), body,
                                  "application/x-www-form-urlencoded");
        return r && r->status == 200 ? json::parse(r->body) : json{};
    };

    EXPECT_EQ(get("connected")["ErrorNumber"], 0x407) << "nightjar is not running yet";

    // Has to be set before nightjar is started, since the child copies the environment then. It
    // lets the program run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    Program nightjar({bin + "/nightjar", "--no-splash"}, dir.path() / "nightjar.out");
    // The driver is the same process that reported the error above, so this shows that it finds a
    // nightjar started later without a restart of its own.
    ASSERT_TRUE(waitFor([&] { return get("connected")["Value"] == true; }))
        << "the driver found nightjar and its simulator; nightjar said:\n"
        << readText(dir.path() / "nightjar.out");
    EXPECT_EQ(put("connected", "Connected=True")["ErrorNumber"], 0);
    const int width = get("cameraxsize")["Value"].get<int>();
    const int height = get("cameraysize")["Value"].get<int>();
    EXPECT_GT(width, 0);
    EXPECT_EQ(get("imageready")["Value"], false);

    ASSERT_EQ(put("startexposure", "Duration=0.1&Light=True")["ErrorNumber"], 0);
    ASSERT_TRUE(waitFor([&] { return get("imageready")["Value"] == true; }));
    EXPECT_NEAR(get("lastexposureduration")["Value"].get<double>(), 0.1, 1e-9);

    // Waited for separately from imageready, because imagearray delivers the last saved file, and
    // that may be there later than the end of the exposure.
    ASSERT_TRUE(waitFor([&] { return get("imagearray")["ErrorNumber"] == 0; }));
    const json image = get("imagearray");
    ASSERT_EQ(image["Rank"], 2);
    // The image is given by columns: the outer list has one entry for each x and each of these has
    // one entry for each y.
    ASSERT_EQ(image["Value"].size(), static_cast<std::size_t>(width));
    ASSERT_EQ(image["Value"][0].size(), static_cast<std::size_t>(height));
    bool anyLight = false;
    for (const json& column : image["Value"])
        for (const json& v : column) anyLight = anyLight || v.get<std::int64_t>() > 0;
    EXPECT_TRUE(anyLight) << "the simulated sky is in the pixels";
    // Both programs must have lived through the whole exchange, so a crash after the last answer
    // is noticed too.
    EXPECT_TRUE(nightjar.running());
    EXPECT_TRUE(driver.running());
}

}  // namespace
}  // namespace nj::ascom
