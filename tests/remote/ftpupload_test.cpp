// FTP upload against a real server (pyftpdlib on loopback): files arrive
// with their bytes, one login serves a capture, and each failure gives its
// message without hanging.
#include "remote/ftpupload.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "tests/remote/ftptestserver.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::remote {
namespace {

namespace fs = std::filesystem;

constexpr const char* user = "observer";
constexpr const char* password = "s3cret-Pw9";

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that a text-mode transfer would change.
std::string binaryBytes(int seed) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 31 + seed) & 0xFF);
    bytes += "\r\n\n\r";
    return bytes;
}

class FtpUploadTest : public ::testing::Test {
  protected:
    FtpUploadTest() {
        fs::create_directories(home());
        fs::create_directories(local());
        settings.ftpUser = user;
        settings.ftpPassword = password;
        settings.ftpDirectory = "";
        settings.ftpFileName = "latest";
        settings.ftpFormat = 1;
    }

    // The protocol dialogue explains a failure.
    void TearDown() override {
        if (!HasFailure()) return;
        std::lock_guard lock(traceMutex);
        for (const std::string& line : trace) std::cerr << line << "\n";
        std::ifstream log(dir.path().string() + "/home.serverlog");
        std::cerr << log.rdbuf();
    }

    fs::path home() const { return dir.path() / "home"; }
    fs::path local() const { return dir.path() / "local"; }

    // The uploader with short limits, so that failures show quickly.
    std::unique_ptr<FtpUploader> makeUploader() {
        FtpTimeLimits limits;
        limits.connectMs = 5000;
        limits.fixedTransferMs = 10000;
        return std::make_unique<FtpUploader>(
            FtpUploadContext{.host = host,
                             .settings = settings,
                             .image = image,
                             .captureRunning = [this] { return captureRunning; },
                             .exportDirectory = local().string(),
                             .scriptRunning = [this] { return scriptRunning; }},
            [this, limits](const std::atomic<bool>& cancel) {
                return makeCurlFtpSession(cancel, limits, [this](const std::string& line) {
                    std::lock_guard lock(traceMutex);
                    trace.push_back(line);
                });
            });
    }

    // Real time passes until the uploader is idle; false after 30 s.
    static bool waitIdle(FtpUploader& uploader) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (uploader.collect()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    int logins(const test::FtpTestServer& server) const {
        const std::string log = server.log();
        int count = 0;
        for (std::size_t at = 0; (at = log.find("logged in", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }

    test::TempDir dir;
    test::TestHost host;
    FtpSettings settings;
    imagefiles::WorkingImage image;
    bool captureRunning = true;
    bool scriptRunning = false;
    std::mutex traceMutex;
    std::vector<std::string> trace;
};

TEST_F(FtpUploadTest, ThreeFilesOfACaptureOnOneLoginIntoARelativeDirectory) {
    fs::create_directories(home() / "sky" / "cam");
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0) << "pyftpdlib did not start (python3-pyftpdlib installed?)";
    settings.ftpServer = server.address();
    settings.ftpDirectory = "sky/cam";
    auto uploader = makeUploader();

    for (int i = 0; i < 3; ++i) {
        const std::string bytes = binaryBytes(i);
        writeFile(local() / "latest.jpg", bytes);
        uploader->putFile((local() / "latest.jpg").string());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_TRUE(uploader->connected());
        EXPECT_TRUE(readFile(home() / "sky" / "cam" / "latest.jpg") == bytes) << "file " << i;
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(logins(server), 1);

    // The capture is over: the next upload closes the session after it.
    captureRunning = false;
    uploader->putFile((local() / "latest.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    EXPECT_FALSE(uploader->connected());
    EXPECT_FALSE(uploader->busy());
}

TEST_F(FtpUploadTest, ThePasswordIsMaskedInTheProtocolTrace) {
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0);
    settings.ftpServer = server.address();
    auto uploader = makeUploader();
    writeFile(local() / "latest.jpg", "x");
    uploader->putFile((local() / "latest.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    EXPECT_EQ(readFile(home() / "latest.jpg"), "x");

    std::lock_guard lock(traceMutex);
    bool masked = false;
    for (const std::string& line : trace) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        masked = masked || line == "> PASS ****";
    }
    EXPECT_TRUE(masked);
    for (const std::string& line : host.logLines) EXPECT_EQ(line.find(password), std::string::npos);
    for (const std::string& title : host.titles) EXPECT_EQ(title.find(password), std::string::npos);
}

TEST_F(FtpUploadTest, AnExportedImageArrivesAsTheLocalFile) {
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0);
    settings.ftpServer = server.address();
    settings.ftpTitle = "M42";
    settings.ftpFormat = -1;  // setup never confirmed: JPEG
    image.imageWidth = 32;
    image.imageHeight = 24;
    image.planeRed.assign(32 * 24, 100);
    image.meta.imageValid = true;
    auto uploader = makeUploader();
    int black = 0, white = 400;
    uploader->requestUpload();
    uploader->uploadCurrentImage(black, white);
    EXPECT_FALSE(uploader->ftpPending);
    ASSERT_TRUE(waitIdle(*uploader));
    const std::string sent = readFile(local() / "latest.jpg");
    ASSERT_GT(sent.size(), 100u);
    EXPECT_EQ(sent.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(readFile(home() / "latest.jpg"), sent);
    // The label went into the image with the white level.
    EXPECT_NE(std::count(image.planeRed.begin(), image.planeRed.end(), 400), 0);
}

// Each failure ends within the time limits with its own message: in a box
// when the session is lost (the connection, the login, the directory), in
// the caption only when one file could not be sent and the session stays.
TEST_F(FtpUploadTest, EachFailureEndsInTimeWithItsOwnMessage) {
    enum class Server { normal, stopped, silent };
    struct Case {
        const char* what;
        Server server;
        const char* permissions;  // the user's, as pyftpdlib spells them
        const char* password;
        const char* directory;
        const char* box;      // the message shown, or nullptr
        const char* caption;  // or the caption instead
        bool connectedAfter;
    };
    const Case cases[] = {
        {"login denied", Server::normal, "elradfmw", "wrong", "",
         "Error 67 in connecting to FTP server", nullptr, false},
        {"could not connect", Server::stopped, "elradfmw", password, "",
         "Error 7 in connecting to FTP server", nullptr, false},
        {"no greeting: timed out", Server::silent, "elradfmw", password, "",
         "Error 28 in connecting to FTP server", nullptr, false},
        {"directory refused", Server::normal, "elradfmw", password, "nowhere",
         "Error 21 in setting FTP directory", nullptr, false},
        {"upload refused", Server::normal, "elr", password, "", nullptr,
         "Error 25 in sending file to server", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FtpTestServer server(user, password, home().string(), c.permissions);
        ASSERT_NE(server.port(), 0);
        settings.ftpServer = server.address();
        if (c.server == Server::stopped) server.stop();
        // A socket that listens but never greets: the connection is made, no reply comes.
        const int silent = c.server == Server::silent ? socket(AF_INET, SOCK_STREAM, 0) : -1;
        if (silent >= 0) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(listen(silent, 4), 0);
            socklen_t length = sizeof address;
            getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
            settings.ftpServer = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        }
        settings.ftpPassword = c.password;
        settings.ftpDirectory = c.directory;
        host.messages.clear();
        host.titles.clear();
        auto uploader = makeUploader();
        writeFile(local() / "latest.jpg", "x");
        const auto start = std::chrono::steady_clock::now();
        uploader->putFile((local() / "latest.jpg").string());
        EXPECT_TRUE(uploader->busy());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        if (c.box) {
            EXPECT_EQ(host.messages, std::vector<std::string>{c.box});
        } else {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(host.lastTitle(), c.caption);
        }
        EXPECT_EQ(uploader->connected(), c.connectedAfter);
        EXPECT_FALSE(fs::exists(home() / "latest.jpg"));
        if (silent >= 0) close(silent);
    }
}

// After a failed login the next image tries again.
TEST_F(FtpUploadTest, AfterAWrongPasswordTheNextImageTriesAgain) {
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0);
    settings.ftpServer = server.address();
    settings.ftpPassword = "wrong";
    auto uploader = makeUploader();
    writeFile(local() / "latest.jpg", "x");
    uploader->putFile((local() / "latest.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    ASSERT_EQ(host.messages.size(), 1u);

    settings.ftpPassword = password;
    uploader->putFile((local() / "latest.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(readFile(home() / "latest.jpg"), "x");
}

// While a script runs, or nobody is at the window, a connection error is
// no box that holds the night up: the caption and the log say it, and the
// next image tries again.
TEST_F(FtpUploadTest, UnattendedAConnectionErrorGoesToTheCaptionAndTheNextImageTriesAgain) {
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0);
    for (const bool script : {true, false}) {
        SCOPED_TRACE(script ? "script" : "no display");
        scriptRunning = script;
        host.unattendedRun = !script;
        settings.ftpServer = server.address();
        settings.ftpPassword = "wrong";
        auto uploader = makeUploader();
        writeFile(local() / "latest.jpg", "x");
        for (int image = 0; image < 2; ++image) {
            uploader->putFile((local() / "latest.jpg").string());
            ASSERT_TRUE(waitIdle(*uploader));
        }
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(host.lastTitle(), "Error 67 in connecting to FTP server");
        EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(),
                             "FTP: Error 67 in connecting to FTP server; tried again with the next "
                             "image"),
                  2);
        settings.ftpPassword = password;
        uploader->putFile((local() / "latest.jpg").string());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_EQ(readFile(home() / "latest.jpg"), "x");
        host.logLines.clear();
        fs::remove(home() / "latest.jpg");
    }
}

TEST_F(FtpUploadTest, AMissingLocalFileSendsNothing) {
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0);
    settings.ftpServer = server.address();
    auto uploader = makeUploader();
    uploader->putFile((local() / "absent.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(fs::is_empty(home()));
}

}  // namespace
}  // namespace nj::remote
