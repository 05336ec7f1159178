#pragma once
// The built nightjar and nightjar-ascom run as child processes for a test,
// and an Alpaca client of the driver's HTTP port.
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
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace nj::ascom::test {

namespace fs = std::filesystem;

// A program run for the length of a test; its output goes to a file.
class Program {
  public:
    static constexpr auto endLimit = std::chrono::seconds(20);

    Program(const std::vector<std::string>& arguments, const fs::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A program that does not end on SIGTERM within endLimit is killed: a
    // test never waits for it without a bound.
    ~Program() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        const auto giveUp = std::chrono::steady_clock::now() + endLimit;
        while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= giveUp) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // kill -STOP and kill -CONT.
    void pause() const { ::kill(pid_, SIGSTOP); }
    void resume() const { ::kill(pid_, SIGCONT); }

  private:
    pid_t pid_ = -1;
};

inline std::string readText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Waits (up to a minute on a busy machine) until check() holds.
template <class Check>
bool waitFor(Check check) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Nightjar's settings as a user leaves them: a camera type chosen (so
// nothing is asked at start) and the image directory.
inline void writeNightjarSettings(const fs::path& imageDirectory) {
    const fs::path config = fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
    fs::create_directories(config);
    std::ofstream(config / "settings.conf")
        << "[SOFTWARE\\Tarnhill\\Nightjar\\3.4]\nCAMTYPE int 0\n"
        << "DIR text \"" << imageDirectory.string() << "\"\n";
}

// nightjar-ascom on a free port; the port is read from what it prints.
class Driver {
  public:
    explicit Driver(const fs::path& folder, int bridgeTimeoutMs = 3000)
        : output_(folder / "driver.out"),
          program_({std::string(NJ_BIN_DIR) + "/nightjar-ascom", "--port", "0", "--discovery-port",
                    "0", "--bridge-timeout-ms", std::to_string(bridgeTimeoutMs)},
                   output_) {
        waitFor([&] {
            return std::sscanf(readText(output_).c_str(),
                               "nightjar-ascom: Alpaca camera on http://127.0.0.1:%d", &port_) == 1;
        });
    }
    int port() const { return port_; }
    std::string output() const { return readText(output_); }
    const Program& program() const { return program_; }

  private:
    fs::path output_;
    Program program_;
    int port_ = 0;
};

// nightjar offscreen with its sky simulator.
inline std::unique_ptr<Program> startNightjar(const fs::path& folder) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return std::make_unique<Program>(
        std::vector<std::string>{std::string(NJ_BIN_DIR) + "/nightjar", "--no-splash"},
        folder / "nightjar.out");
}

// An Alpaca client: each call on a connection of its own, as clients that
// run requests in parallel do.
class Client {
  public:
    explicit Client(int port) : port_(port) {}
    nlohmann::json get(const std::string& member, const httplib::Headers& headers = {}) const {
        return parse(connection().Get(("/api/v1/camera/0/" + member).c_str(), headers));
    }
    nlohmann::json put(const std::string& member, const std::string& body) const {
        return parse(connection().Put(("/api/v1/camera/0/" + member).c_str(), body,
                                      "application/x-www-form-urlencoded"));
    }
    httplib::Client connection() const {
        httplib::Client c("127.0.0.1", port_);
        // The driver answers every request within its bridge limit; these
        // only bound a driver that does not (the library waits 300 s to
        // connect otherwise).
        c.set_connection_timeout(10, 0);
        c.set_read_timeout(30, 0);
        c.set_write_timeout(10, 0);
        return c;
    }

  private:
    static nlohmann::json parse(const httplib::Result& r) {
        return r && r->status == 200 ? nlohmann::json::parse(r->body) : nlohmann::json{};
    }
    int port_;
};

}  // namespace nj::ascom::test
