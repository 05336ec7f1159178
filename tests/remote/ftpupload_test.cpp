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

// A file that cannot be opened reads as empty, so comparing it with non-empty bytes also fails
// when the file is missing.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before an upload starts.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that a text-mode transfer would change.
std::string binaryBytes(int seed) {
    // 31 is odd, so 256 consecutive steps give every byte value once; with the four line-end bytes
    // the result is 70004 bytes long. The seed shifts the whole pattern, so two files with seeds 0
    // and 1 have the same length but differ from the first byte on.
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 31 + seed) & 0xFF);
    bytes += "\r\n\n\r";
    return bytes;
}

// Holds what an uploader works with: the two folders, the settings, the image, the flags it asks
// about and the trace of the dialogue. A test starts its server, puts the address into settings,
// makes the uploader, then alternates putFile() and waitIdle() before it checks anything. Server
// and uploader are locals of the test, so both are gone before the members that the uploader's
// callbacks reach through this.
class FtpUploadTest : public ::testing::Test {
  protected:
    FtpUploadTest() {
        // Both folders must be there first: the server gets home() as its root and the tests write
        // their files into local().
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
        // FtpTestServer names its log after the home folder it is given, so this is the log of a
        // server started on home().
        std::ifstream log(dir.path().string() + "/home.serverlog");
        std::cerr << log.rdbuf();
    }

    fs::path home() const { return dir.path() / "home"; }
    fs::path local() const { return dir.path() / "local"; }

    // The uploader with short limits, so that failures show quickly.
    std::unique_ptr<FtpUploader> makeUploader() {
        FtpTimeLimits limits;
        // Together these allow 15 s, which stays below the 20 s that the failure test grants and
        // the 30 s of waitIdle().
        limits.connectMs = 5000;
        limits.fixedTransferMs = 10000;
        // The two flags are read when the callbacks run, so a test can change captureRunning or
        // scriptRunning after the uploader exists. Tests also change settings between two uploads
        // and count on the next one using the new values.
        return std::make_unique<FtpUploader>(
            FtpUploadContext{.host = host,
                             .settings = settings,
                             .image = image,
                             .captureRunning = [this] { return captureRunning; },
                             .exportDirectory = local().string(),
                             .scriptRunning = [this] { return scriptRunning; }},
            [this, limits](const std::atomic<bool>& cancel) {
                // Runs whenever the uploader asks for a session, and takes trustedCertificates as
                // it is at that moment.
                return makeCurlFtpSession(
                    cancel, limits,
                    [this](const std::string& line) {
                        // Lines may arrive while the test's own thread looks at the trace, so both
                        // sides take this lock.
                        std::lock_guard lock(traceMutex);
                        trace.push_back(line);
                    },
                    trustedCertificates);
            });
    }

    // Whether the client sent a command that starts so.
    bool sent(const std::string& command) {
        // The trace marks the client's commands with "> ", and only the start is compared: "AUTH"
        // also finds "> AUTH TLS". The mutex is not recursive, so a test that holds traceMutex
        // must not call this.
        std::lock_guard lock(traceMutex);
        return std::any_of(trace.begin(), trace.end(), [&](const std::string& line) {
            return line.rfind("> " + command, 0) == 0;
        });
    }

    // Real time passes until the uploader is idle; false after 30 s.
    static bool waitIdle(FtpUploader& uploader) {
        // putFile() returns before the transfer is over, so results may be checked only after this
        // loop. collect() returns true while there is still work, and it has to be called again
        // until it returns false.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (uploader.collect()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    int logins(const test::FtpTestServer& server) const {
        const std::string log = server.log();
        // Stepping on by one character after a hit keeps find() from returning the same place
        // again; a log with two logins gives 2.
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
    std::string trustedCertificates;  // a TLS server's own certificate
    std::mutex traceMutex;
    std::vector<std::string> trace;
};

TEST_F(FtpUploadTest, ThreeFilesOfACaptureOnOneLoginIntoARelativeDirectory) {
    // The folders have to exist on the server beforehand; a directory that does not is the
    // "directory refused" case further down.
    fs::create_directories(home() / "sky" / "cam");
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0) << "pyftpdlib did not start (python3-pyftpdlib installed?)";
    settings.ftpServer = server.address();
    settings.ftpDirectory = "sky/cam";
    auto uploader = makeUploader();

    for (int i = 0; i < 3; ++i) {
        // Another seed in each round, so a file left from the round before cannot pass for the new
        // one.
        const std::string bytes = binaryBytes(i);
        writeFile(local() / "latest.jpg", bytes);
        uploader->putFile((local() / "latest.jpg").string());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_TRUE(uploader->connected());
        EXPECT_TRUE(readFile(home() / "sky" / "cam" / "latest.jpg") == bytes) << "file " << i;
    }
    EXPECT_TRUE(host.messages.empty());
    // Three files but one login: while captureRunning is true the session is kept from one upload
    // to the next.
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
    // The absence of the password alone would also hold if no login had been traced. The masked
    // line proves that the PASS command was there and was changed.
    bool masked = false;
    for (const std::string& line : trace) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        masked = masked || line == "> PASS ****";
    }
    EXPECT_TRUE(masked);
    // The application's log and its caption are further places where the password could show up.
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
    // Every pixel starts at 100, so a pixel of 400 at the end can only come from the label, drawn
    // with the white level passed below.
    image.planeRed.assign(32 * 24, 100);
    image.meta.imageValid = true;
    auto uploader = makeUploader();
    int black = 0, white = 400;
    uploader->requestUpload();
    uploader->uploadCurrentImage(black, white);
    // Checked before waitIdle(): the request is already used up when uploadCurrentImage() returns,
    // not only when the transfer ends.
    EXPECT_FALSE(uploader->ftpPending);
    ASSERT_TRUE(waitIdle(*uploader));
    // The export writes into exportDirectory under ftpFileName with the ending .jpg. The local
    // file is checked first for the two bytes that open every JPEG, then it serves as the
    // reference for what the server received.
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
    // normal answers as usual, stopped has an address where the server no longer listens, and
    // silent accepts a connection but never says a word.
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
    // The numbers in the messages are libcurl's result codes, such as 28 for a timeout. In the
    // last row "elr" lacks the right to store files, so login and directory succeed and only the
    // transfer fails; that is why it alone expects a caption and a session that stays.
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
        // A new server for each row but the same home folder: this works because no row lets a
        // file through, which the last check of the loop confirms.
        test::FtpTestServer server(user, password, home().string(), c.permissions);
        ASSERT_NE(server.port(), 0);
        settings.ftpServer = server.address();
        // Stopped only after its address went into the settings, so the port is a real one that
        // now refuses connections.
        if (c.server == Server::stopped) server.stop();
        // A socket that listens but never greets: the connection is made, no reply comes.
        const int silent = c.server == Server::silent ? socket(AF_INET, SOCK_STREAM, 0) : -1;
        if (silent >= 0) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ASSERT_EQ(listen(silent, 4), 0);
            // The port was left at 0, so the system chose one at bind(). getsockname() fetches it,
            // and ntohs() turns it into the host's byte order for the address text.
            socklen_t length = sizeof address;
            getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
            settings.ftpServer = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        }
        settings.ftpPassword = c.password;
        settings.ftpDirectory = c.directory;
        // The host is shared by all rows; without this, a message of the row before would count
        // for this one.
        host.messages.clear();
        host.titles.clear();
        auto uploader = makeUploader();
        writeFile(local() / "latest.jpg", "x");
        const auto start = std::chrono::steady_clock::now();
        uploader->putFile((local() / "latest.jpg").string());
        // The failure is not known yet here: putFile() only starts the work, even when nothing can
        // be reached.
        EXPECT_TRUE(uploader->busy());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        if (c.box) {
            // Compares the whole list, so a second box for the same failure would fail the test
            // too.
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
    // Only the client's password is wrong; the server keeps the right one, so correcting the
    // setting is enough for the second upload.
    settings.ftpPassword = "wrong";
    auto uploader = makeUploader();
    writeFile(local() / "latest.jpg", "x");
    uploader->putFile((local() / "latest.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    ASSERT_EQ(host.messages.size(), 1u);

    settings.ftpPassword = password;
    uploader->putFile((local() / "latest.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    // Still the one box from the first try: the second upload, by the same uploader, added none.
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(readFile(home() / "latest.jpg"), "x");
}

// While a script runs, or nobody is at the window, a connection error is
// no box that holds the night up: the caption and the log say it, and the
// next image tries again.
TEST_F(FtpUploadTest, UnattendedAConnectionErrorGoesToTheCaptionAndTheNextImageTriesAgain) {
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0);
    // Exactly one of the two conditions holds in each round, so each must be enough by itself to
    // keep the box away.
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
        // One line for each of the two images shows that the second one really tried to connect
        // and was not skipped after the first failure.
        EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(),
                             "FTP: Error 67 in connecting to FTP server; tried again with the next "
                             "image"),
                  2);
        settings.ftpPassword = password;
        uploader->putFile((local() / "latest.jpg").string());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_EQ(readFile(home() / "latest.jpg"), "x");
        // The next round counts its log lines from zero and has to deliver the file again, so
        // neither may be left from this round.
        host.logLines.clear();
        fs::remove(home() / "latest.jpg");
    }
}

// A page that shows the file never shows half of it: each file goes under
// a temporary name and takes its own name once complete, also over the
// previous file of that name.
TEST_F(FtpUploadTest, AFileIsSentUnderATemporaryNameAndRenamedWhenComplete) {
    fs::create_directories(home() / "sky");
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0);
    settings.ftpServer = server.address();
    settings.ftpDirectory = "sky";
    auto uploader = makeUploader();
    // The first round creates latest.jpg, the second has to replace it by the rename.
    for (int i = 0; i < 2; ++i) {
        const std::string bytes = binaryBytes(i);
        writeFile(local() / "latest.jpg", bytes);
        uploader->putFile((local() / "latest.jpg").string());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_TRUE(readFile(home() / "sky" / "latest.jpg") == bytes) << "file " << i;
    }
    EXPECT_FALSE(fs::exists(home() / "sky" / "latest.jpg.part"));
    const std::string log = server.logOnceItHas("RNTO");
    // The server logs full paths, so the search text is built from home() and not from the
    // relative name that the client sends.
    const std::string part = (home() / "sky" / "latest.jpg.part").string();
    int stored = 0;
    for (std::size_t at = 0;
         (at = log.find("STOR " + part + " completed=1", at)) != std::string::npos; ++at)
        ++stored;
    // Both files were stored in full under the temporary name; the trace checks below show that
    // the client then asked for the rename.
    EXPECT_EQ(stored, 2) << log;
    EXPECT_TRUE(sent("RNFR latest.jpg.part"));
    EXPECT_TRUE(sent("RNTO latest.jpg"));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(uploader->connected());
}

// A transfer that breaks off, or a rename the server refuses, is a failed
// send: only the caption says it, the session stays, and the file of the
// real name is as it was (or absent), never a part of the new one.
TEST_F(FtpUploadTest, AFailedTransferLeavesTheFileOfTheRealNameAsItWas) {
    struct Case {
        const char* what;
        const char* permissions;
        std::vector<std::string> options;
        bool firstArrives;  // a small first file gets through, and the large one in part
        const char* logged;
    };
    // The cut comes after 20000 bytes, so the 5 bytes of "first" get through and the large file
    // does not. "elradmw" is the full set without "f", the right to rename; there even the small
    // file never gets its real name.
    const Case cases[] = {
        {"connection breaks", "elradfmw", {"--cut-after", "20000"}, true, nullptr},
        {"rename refused",
         "elradmw",
         {},
         false,
         "FTP: the server did not rename latest.jpg.part to latest.jpg ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row has its own home folder, named after its permissions, so the file that arrives
        // in the first row cannot be found in the second. A new row needs a permission text of its
        // own.
        const fs::path serverHome = dir.path() / c.permissions;
        fs::create_directories(serverHome);
        test::FtpTestServer server(user, password, serverHome.string(), c.permissions, c.options);
        ASSERT_NE(server.port(), 0);
        settings.ftpServer = server.address();
        host.titles.clear();
        host.logLines.clear();
        auto uploader = makeUploader();
        writeFile(local() / "latest.jpg", "first");
        uploader->putFile((local() / "latest.jpg").string());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_EQ(fs::exists(serverHome / "latest.jpg"), c.firstArrives);

        // 70004 bytes are doubled until they reach a million: 140008, 280016, 560032, 1120064.
        // That is far beyond the cut at 20000 bytes.
        std::string large = binaryBytes(1);
        while (large.size() < 1000000) large += large;
        writeFile(local() / "latest.jpg", large);
        uploader->putFile((local() / "latest.jpg").string());
        ASSERT_TRUE(waitIdle(*uploader));
        EXPECT_TRUE(host.messages.empty());
        const std::string title = host.lastTitle();
        // The number in between is left open, because a broken transfer and a refused rename need
        // not give the same one.
        EXPECT_EQ(title.rfind("Error ", 0), 0u) << title;
        EXPECT_NE(title.find(" in sending file to server"), std::string::npos) << title;
        EXPECT_TRUE(uploader->connected());
        if (c.firstArrives)
            EXPECT_TRUE(readFile(serverHome / "latest.jpg") == "first");
        else
            EXPECT_FALSE(fs::exists(serverHome / "latest.jpg"));
        // The part that did arrive stays on the server under the temporary name, and its size
        // shows that the transfer was really cut.
        if (c.firstArrives) EXPECT_LT(fs::file_size(serverHome / "latest.jpg.part"), large.size());
        // Only the refused rename has a log line to look for. The expected text ends at the
        // bracket, so what follows it is not compared.
        if (c.logged) {
            EXPECT_TRUE(
                std::any_of(host.logLines.begin(), host.logLines.end(),
                            [&](const std::string& line) { return line.rfind(c.logged, 0) == 0; }))
                << c.logged;
        }
        uploader.reset();
    }
}

// "Require TLS": without TLS there is no login, so the password never goes
// out in the clear; the refusal is a connection error like the others.
TEST_F(FtpUploadTest, RequireTlsRefusesAServerWithoutTlsBeforeTheLogin) {
    test::FtpTestServer server(user, password, home().string());
    ASSERT_NE(server.port(), 0);
    settings.ftpServer = server.address();
    settings.ftpRequireTls = true;
    auto uploader = makeUploader();
    writeFile(local() / "latest.jpg", "x");
    uploader->putFile((local() / "latest.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Error 64 in connecting to FTP server");
    EXPECT_TRUE(
        host.logged("FTP: the server offers no TLS and the setup requires it; not logged in"));
    // The client did ask for TLS and was turned down; no USER or PASS after that means it stopped
    // before the login.
    EXPECT_TRUE(sent("AUTH"));
    EXPECT_FALSE(sent("USER"));
    EXPECT_FALSE(sent("PASS"));
    EXPECT_FALSE(uploader->connected());
    // The server's log lies beside home(), not in it, so the folder is empty unless something was
    // uploaded.
    EXPECT_TRUE(fs::is_empty(home()));
    EXPECT_EQ(server.log().find("logged in"), std::string::npos);
}

TEST_F(FtpUploadTest, RequireTlsLogsInAndSendsOverTls) {
    // The same file serves both sides: the server presents the certificate and the client is told
    // to trust it.
    trustedCertificates = (dir.path() / "server.pem").string();
    test::FtpTestServer server(user, password, home().string(), "elradfmw",
                               {"--tls", trustedCertificates});
    ASSERT_NE(server.port(), 0) << "pyftpdlib with TLS did not start (python3-openssl?)";
    settings.ftpServer = server.address();
    settings.ftpRequireTls = true;
    auto uploader = makeUploader();
    const std::string bytes = binaryBytes(3);
    writeFile(local() / "latest.jpg", bytes);
    uploader->putFile((local() / "latest.jpg").string());
    ASSERT_TRUE(waitIdle(*uploader));
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front();
    EXPECT_TRUE(readFile(home() / "latest.jpg") == bytes);
    // Held to the end of the test, so the search below is a lambda of its own; sent() would try to
    // lock the same mutex again.
    std::lock_guard lock(traceMutex);
    const auto at = [&](const std::string& command) {
        return std::find_if(trace.begin(), trace.end(), [&](const std::string& line) {
            return line.rfind("> " + command, 0) == 0;
        });
    };
    ASSERT_NE(at("AUTH "), trace.end());
    // Lines are appended as they come, so a smaller iterator means an earlier command: TLS was
    // asked for before the user name went out.
    EXPECT_LT(at("AUTH "), at("USER"));
    EXPECT_NE(at("PROT P"), trace.end());  // the file, too, went encrypted
}

TEST_F(FtpUploadTest, AMissingLocalFileSendsNothing) {
    // A working server is there on purpose: the empty home folder at the end then comes from the
    // missing local file, not from a failed connection.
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
