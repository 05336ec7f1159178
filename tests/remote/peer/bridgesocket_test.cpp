// The bridge over the real Unix-domain socket: file permissions, the
// same-user rule for peers, and transactions served from a poll loop while
// the driver's side runs in another thread (it never touches the handler).
#include "remote/bridgesocket.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "remote/bridgeclient.h"

namespace nj::remote {
namespace {

namespace fs = std::filesystem;

// Runs bridge servers on real socket files and checks who can reach them and what they answer. A
// server makes progress only while a test calls serveFor, so the client side runs in a second
// thread or a forked child, and the test serves in a loop until that side has finished. Results
// are taken after the loop. The servers of one test share the fixture's handler and log.
class EchoHandler : public BridgeHandler {
  public:
    // Adding one shows that the argument really made the trip: 639 must come back as 640. The
    // image path is the one code answered with text, which covers the other kind of reply.
    BridgeReply handle(const BridgeRequest& r) override {
        return r.code == bridgeLastImagePath ? BridgeReply::ofText(r.code, "/data/x-001.fit")
                                             : BridgeReply::of(r.code, r.argument + 1);
    }
};

class RecordingLog : public host::StatusLogSink {
  public:
    void statusLog(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class BridgeSocketTest : public ::testing::Test {
  protected:
    // Serves until done() or about five seconds have passed.
    template <class Done>
    void serveUntil(BridgeSocketServer& server, Done done) {
        // 500 rounds of 10 ms make the five seconds. The condition is tested before each round,
        // and running out of rounds is not reported, so callers must check the outcome themselves.
        for (int i = 0; i < 500 && !done(); ++i) server.serveFor(10);
    }

    // Handler and log belong to the fixture, so they outlive the servers, which are locals of the
    // test bodies.
    EchoHandler handler;
    RecordingLog log;
};

TEST_F(BridgeSocketTest, TheSocketLivesInAPrivateFolderOfTheRuntimeDirectory) {
    const std::string path = bridgeSocketPath();
    // XDG_RUNTIME_DIR must be set for the run, as a std::string cannot be built from a null
    // pointer.
    EXPECT_EQ(path, std::string(std::getenv("XDG_RUNTIME_DIR")) + "/nightjar/bridge");
    BridgeSocketServer server(handler, log);
    std::string error;
    ASSERT_TRUE(server.listen(path, error)) << error;
    struct stat folder {
    }, socket{};
    ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &folder), 0);
    ASSERT_EQ(::stat(path.c_str(), &socket), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 lets only the owner enter
    // the folder, 0600 lets only the owner read or write the socket.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(socket.st_mode & 0777, 0600u);
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
}

TEST_F(BridgeSocketTest, TransactionsGoBothWaysAndRunTheQueuedWorkAfterEachReply) {
    BridgeSocketServer server(handler, log);
    std::string error;
    ASSERT_TRUE(server.listen(bridgeSocketPath(), error)) << error;
    int afterReplies = 0;
    server.afterReply = [&] { ++afterReplies; };

    // runTransaction waits for a reply that only the serving loop below can produce. On the test's
    // own thread it would wait out its 3000 ms.
    auto client = std::async(std::launch::async, [] {
        std::string why;
        auto stream = connectBridgeSocket(bridgeSocketPath(), why);
        std::vector<TransactionResult> results;
        // An empty list makes the size check below fail before results[0] is touched.
        if (!stream) return results;
        results.push_back(runTransaction(*stream, {bridgeImageWidth, 639}, 3000));
        results.push_back(runTransaction(*stream, {bridgeLastImagePath, 0}, 3000));
        return results;
    });
    serveUntil(server, [&] {
        // A wait of zero seconds asks whether the client is done without holding up the serving
        // loop.
        return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    const std::vector<TransactionResult> results = client.get();
    ASSERT_EQ(results.size(), 2u);
    ASSERT_TRUE(results[0].ok());
    EXPECT_EQ(results[0].reply.value, 640);
    ASSERT_TRUE(results[1].ok());
    EXPECT_EQ(results[1].reply.text, "/data/x-001.fit");
    EXPECT_EQ(afterReplies, 2);
}

TEST_F(BridgeSocketTest, ASecondServerIsRefusedButAStaleSocketIsReplaced) {
    const std::string path = bridgeSocketPath();
    std::string error;
    {
        BridgeSocketServer first(handler, log);
        ASSERT_TRUE(first.listen(path, error)) << error;
        // The first server is still in scope, so the path is in use when the second one tries it.
        BridgeSocketServer second(handler, log);
        EXPECT_FALSE(second.listen(path, error));
        EXPECT_NE(error.find("another nightjar"), std::string::npos) << error;
    }
    // A socket file whose server is gone, as after a crash.
    {
        BridgeSocketServer crashed(handler, log);
        ASSERT_TRUE(crashed.listen(path, error));
        ::close(crashed.listenFd());
        // Closing a Unix socket's descriptor does not remove its file, so the path is still taken
        // although nobody listens on it.
        ASSERT_TRUE(fs::exists(path));
        BridgeSocketServer next(handler, log);
        EXPECT_TRUE(next.listen(path, error)) << error;
    }
}

TEST_F(BridgeSocketTest, NoServerMeansAConnectFailureNotAWait) {
    std::string error;
    EXPECT_EQ(connectBridgeSocket(bridgeSocketPath(), error), nullptr);
    EXPECT_FALSE(error.empty());
}

// Runs body in a child that has become the user nobody; its exit code.
int runAsNobody(const std::function<int()>& body) {
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return 100;
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it runs neither the fixture's destructors nor the exit
    // handlers it inherited from the test process.
    if (pid == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // change it. Exit code 101 stays apart from the 0, 1 and 2 of tryTransaction.
        if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(101);
        ::_exit(body());
    }
    // The parent gets the child's process id, which serveUntilExit needs to collect the exit
    // status.
    return pid;
}

class BridgePeerTest : public BridgeSocketTest {
  protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "becoming another user needs root; run as root to check the peer rule";
        if (!::getpwnam("nobody")) GTEST_SKIP() << "no user nobody on this system";
    }

    // Waits for the child while serving; its exit status.
    int serveUntilExit(BridgeSocketServer& server, pid_t child) {
        // If the child never ends, status keeps this -1. Its low seven bits are set, so WIFEXITED
        // is false and the child is killed and reaped.
        int status = -1;
        serveUntil(server, [&] { return ::waitpid(child, &status, WNOHANG) == child; });
        if (!WIFEXITED(status)) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        return WEXITSTATUS(status);
    }
};

// The child's side: 0 when connecting failed, 1 when the server closed
// without answering, 2 when it answered.
int tryTransaction(const std::string& path) {
    std::string error;
    auto stream = connectBridgeSocket(path, error);
    if (!stream) return 0;
    // The limit of 3000 ms is shorter than the five seconds of serving, so an unanswered child
    // gives up while the parent still waits for it.
    return runTransaction(*stream, {bridgeImageWidth, 1}, 3000).ok() ? 2 : 1;
}

TEST_F(BridgePeerTest, AnotherUserCannotReachTheSocket) {
    BridgeSocketServer server(handler, log);
    std::string error;
    // A folder others may pass through, so only the bridge's own folder guards it.
    const fs::path base = fs::temp_directory_path() / ("nj-peer-" + std::to_string(::getpid()));
    fs::create_directories(base);
    // Others get only the execute bit: they can pass through the folder but not list it.
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string path = (base / "nightjar" / "bridge").string();
    ASSERT_TRUE(server.listen(path, error)) << error;
    const pid_t child = runAsNobody([&] { return tryTransaction(path); });
    EXPECT_EQ(serveUntilExit(server, child), 0);
    fs::remove_all(base);
}

TEST_F(BridgePeerTest, APeerOfAnotherUserIsRefusedEvenWhenPermissionsWouldLetItIn) {
    BridgeSocketServer server(handler, log);
    std::string error;
    const fs::path base = fs::temp_directory_path() / ("nj-peer2-" + std::to_string(::getpid()));
    fs::create_directories(base);
    fs::permissions(base, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    const std::string path = (base / "nightjar" / "bridge").string();
    ASSERT_TRUE(server.listen(path, error)) << error;
    // Opened up by hand, as a careless administrator might.
    fs::permissions(base / "nightjar", fs::perms::all);
    // Set after listen(), which creates the folder and the socket with private permissions. Now
    // the file system lets the child connect, so a refusal can only come from the server's check
    // of the peer.
    fs::permissions(path, fs::perms::all);

    const pid_t child = runAsNobody([&] { return tryTransaction(path); });
    EXPECT_EQ(serveUntilExit(server, child), 1) << "the peer got an answer";
    EXPECT_EQ(log.lines.size(), 1u);
    // at() throws if the line is missing, since the size check above does not end the test.
    EXPECT_EQ(log.lines.at(0), "Bridge: refused a connection from user " +
                                   std::to_string(getpwnam("nobody")->pw_uid));

    // The same request from this user is answered.
    auto client = std::async(std::launch::async, [&] { return tryTransaction(path); });
    serveUntil(server, [&] {
        return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    // The refusal must not stop the server: the same instance still answers its own user.
    EXPECT_EQ(client.get(), 2);
    fs::remove_all(base);
}

}  // namespace
}  // namespace nj::remote
