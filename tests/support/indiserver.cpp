#include "tests/support/indiserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace nj::test {

namespace {

// Binding with port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed again so that the server can bind the port; 0 means that no port was found.
int freeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok =
        fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

// The arguments come by value because argv points into these strings, which must stay writable and
// alive until the spawn returns. Gives -1 when the program cannot be started.
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The server ends with the test program however that ends (a crash, a
// time-out's kill): the system sends it SIGTERM when its parent goes.
pid_t spawnTiedToParent(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
}

}  // namespace

IndiServer::IndiServer(std::vector<std::string> drivers) : drivers_(std::move(drivers)) {
    // A port free a moment ago can be taken before the server binds it; the
    // server then exits at once and another port is tried.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) start(freeLoopbackPort());
}

bool IndiServer::restart() {
    stop();
    // The port of the server just gone may be bound again at once (the
    // server reuses its address), but another program could take it
    // meanwhile: a few tries, then it is given up.
    const int port = port_;
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
        start(port);
        if (pid_ <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return running();
}

void IndiServer::start(int port) {
    port_ = port;
    if (port_ <= 0) return;
    // Its local socket (an abstract name) is this server's own as well, so
    // that servers of tests running side by side do not meet.
    const std::string local =
        "/tmp/nightjar-tests-indi-" + std::to_string(getpid()) + "-" + std::to_string(port_);
    std::vector<std::string> args{"indiserver", "-u", local, "-p", std::to_string(port_)};
    args.insert(args.end(), drivers_.begin(), drivers_.end());
    pid_ = spawnTiedToParent(args);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (pid_ > 0 && !accepts(port_)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        if (std::chrono::steady_clock::now() > limit) {
            stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string IndiServer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// Waits for the tool to end; only a normal exit with status 0 counts as success, so death by a
// signal gives false.
bool IndiServer::setProperty(const std::string& assignment) const {
    const pid_t pid =
        spawn({"indi_setprop", "-h", "127.0.0.1", "-p", std::to_string(port_), assignment});
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string IndiServer::property(const std::string& name) const {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args{"indi_getprop",        "-1", "-h", "127.0.0.1", "-p",
                                  std::to_string(port_), name};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or the read loop below would never see the end
    // of the output.
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; started && (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    // Reaped only after the output is read to its end: waiting first could hang on a child blocked
    // by a full pipe.
    if (started) waitpid(pid, &status, 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

void IndiServer::stop() {
    if (pid_ <= 0) return;
    // indiserver takes its drivers with it; a paused one must go on to hear it.
    kill(pid_, SIGTERM);
    kill(pid_, SIGCONT);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

void IndiServer::pause() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
}

void IndiServer::resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
}

}  // namespace nj::test
