/*
 * Runs a Python FTP server as a child process for as long as a test needs it. The constructor
 * forks it and waits up to 15 s for each byte of the port line on a pipe, so port() is settled
 * once the object exists. The child's stderr goes to a file beside the home folder, which log()
 * reads afresh at each call and logOnceItHas() polls.
 */
#include "tests/remote/ftptestserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace nj::test {

FtpTestServer::FtpTestServer(const std::string& user, const std::string& password,
                             const std::string& home, const std::string& permissions,
                             const std::vector<std::string>& options)
    : logPath_(home + ".serverlog") {
    int portPipe[2];
    if (pipe(portPipe) != 0) return;
    const std::string script = NJ_SOURCE_DIR "/tests/remote/ftpserver.py";
    std::vector<std::string> words = {"python3", script, user, password, home, permissions};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv borrows the characters of words, so words must not change from here until the exec.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(portPipe[1], STDOUT_FILENO);
        const int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) dup2(log, STDERR_FILENO);
        close(portPipe[0]);
        // Debian's interpreter, whose packages hold pyftpdlib.
        execv("/usr/bin/python3", argv.data());
        _exit(127);
    }
    // Unless the parent's own write end is closed, a child that dies early would never show as end
    // of file.
    close(portPipe[1]);
    // The port and a newline; the pipe closes early if the server fails.
    std::string text;
    pollfd wait{portPipe[0], POLLIN, 0};
    char c = 0;
    while (text.find('\n') == std::string::npos && poll(&wait, 1, 15000) == 1 &&
           read(portPipe[0], &c, 1) == 1)
        text += c;
    port_ = std::atoi(text.c_str());
    close(portPipe[0]);
}

void FtpTestServer::stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Makes a second stop() do nothing, as when the destructor follows a test's own call.
    pid_ = -1;
}

std::string FtpTestServer::log() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FtpTestServer::logOnceItHas(const std::string& text) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string now = log();
    while (now.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = log();
    }
    return now;
}

}  // namespace nj::test
