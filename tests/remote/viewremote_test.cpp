// Remote control and outputs through the view: the menu commands, a control
// text starting a capture, the shell command after every frame, and an FTP
// capture of three images against a real server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/settings/settingsfile.h"
#include "app/view/nightjarview.h"
#include "capture/capturecommands.h"
#include "remote/externalcommands.h"
#include "remote/ftpcommands.h"
#include "remote/remotecommands.h"
#include "sources/simulatorsource.h"
#include "tests/remote/ftptestserver.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::remote {
namespace {

namespace fs = std::filesystem;

// Drives the whole view through its menu commands and checks the log, the command states and the
// files that result. Captures advance on the test host's virtual clock, while started programs and
// the FTP server need real time; runWithRealPeers brings the two together. Every test works in a
// temporary directory that is also the current directory, with the captured images in a folder
// below it. Outputs are set up and switched on before the capture starts.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at) ++n;
    return n;
}

// The view runs in a directory of its own, so that a file it wrongly wrote
// to the current directory is seen there (and lands nowhere else).
class WorkingDirectory {
  public:
    // The old directory is saved in the initializer, before the body changes it.
    explicit WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~WorkingDirectory() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

class ViewRemoteTest : public ::testing::Test {
  protected:
    ViewRemoteTest() : cwd(dir.path()), view(host) {
        fs::create_directories(images());
        view.captureSettings.imageDirectory = images().string() + "/";
        view.captureSettings.fileNamePrefix = "night-";
    }

    fs::path images() const { return dir.path() / "images"; }

    void connectSimulator() {
        auto simulator = std::make_unique<sources::SimulatorSource>(host, host);
        simulator->setFrameSize(64, 48);
        // In a helper, a failed ASSERT leaves only the helper; the calling test goes on.
        ASSERT_TRUE(view.connectSource(std::move(simulator)));
    }

    // Runs virtual time through the capture and until every transfer and
    // started program has ended. While a transfer is busy, virtual time
    // stands still and only the background timer ticks, so each image's
    // upload ends before the next image.
    bool runWithRealPeers() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The background timer keeps the loop going after the last image, while an upload or a
        // started program is still unfinished.
        while (view.capture.running() || host.timerActive(host::backgroundTimer)) {
            if (std::chrono::steady_clock::now() > end) return false;
            if (view.remote.uploader().busy()) {
                // The real pause gives the server time to work between two ticks.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                view.onTimer(host::backgroundTimer);
            } else {
                host.runFor(10);
                // During the capture virtual time runs at full speed. Afterwards only real
                // programs are left to wait for, so the loop sleeps instead of spinning.
                if (!view.capture.running())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return true;
    }

    // The order matters: cwd needs dir, and view needs host. Destruction runs backwards, so the
    // view goes first and the old working directory is restored before the temporary one is
    // destroyed.
    test::TempDir dir;
    WorkingDirectory cwd;
    test::TestHost host;
    app::CNightjarView view;
};

TEST_F(ViewRemoteTest, CommandStatesFollowTheSettings) {
    EXPECT_FALSE(view.commandState(ftpEnableKey).enabled);  // setup never confirmed
    EXPECT_FALSE(view.commandState(ftpDisableKey).enabled);
    // The answer is prepared first, because the dialog opens and closes inside runCommand.
    host.answerDialog<FtpSetupDialog>([](FtpSetupDialog& d) {
        d.ftpServer = "ftp.nowhere.test";
        d.ftpPassword = "Hidden-Word7";
        d.ftpFormat = 0;
        return true;
    });
    view.runCommand(ftpSetupKey);
    // The password has twelve characters but is logged as eight asterisks, so not even its length
    // shows.
    EXPECT_TRUE(
        host.logged("FTP setup: Fmt[0] Pwd[********] Srv[ftp.nowhere.test] Usr[username] "
                    "Dir[directory] Fil[filename] Dat[ ] Img[]"));
    // Confirming the setup also switches FTP on; no separate enable command was run.
    EXPECT_TRUE(view.commandState(ftpEnableKey).checked);
    EXPECT_FALSE(view.commandState(ftpDisableKey).checked);
    view.runCommand(ftpDisableKey);
    EXPECT_TRUE(host.logged("FTP disabled"));
    EXPECT_TRUE(view.commandState(ftpDisableKey).checked);

    EXPECT_FALSE(view.commandState(externalEnabledKey).enabled);
    // Run before a port is chosen. It must leave nothing behind that stops the same command from
    // switching control on further down.
    view.runCommand(externalEnabledKey);
    host.answerDialog<ExternalPortDialog>([](ExternalPortDialog& d) {
        d.externalPort = 2;
        return true;
    });
    view.runCommand(externalSelectPortKey);
    EXPECT_TRUE(host.logged("External control port defined"));
    view.runCommand(externalEnabledKey);
    EXPECT_TRUE(view.commandState(externalEnabledKey).checked);
    EXPECT_TRUE(host.logged("External port control enabled"));

    EXPECT_FALSE(view.commandState(shellTestKey).enabled);
    EXPECT_TRUE(view.commandState(shellDisableKey).checked);
    view.runCommand(shellEnableKey);
    EXPECT_TRUE(view.commandState(shellTestKey).enabled);
    EXPECT_TRUE(view.commandState(shellEnableKey).checked);

    EXPECT_FALSE(view.commandState(externalControlKey).enabled);  // no camera
    connectSimulator();
    EXPECT_TRUE(view.commandState(externalControlKey).enabled);

    // Scanned at the end, so that the lines of all the commands above are covered.
    for (const std::string& line : host.logLines)
        EXPECT_EQ(line.find("Hidden-Word7"), std::string::npos);
}

TEST_F(ViewRemoteTest, SetupConfirmedWithoutAFormatKeepsNoneChosen) {
    bool shownUnset = false;
    host.answerDialog<FtpSetupDialog>([&](FtpSetupDialog& d) {
        shownUnset = d.ftpFormat == -1;
        return true;
    });
    view.runCommand(ftpSetupKey);
    EXPECT_TRUE(shownUnset);
    EXPECT_EQ(host.logLines.back().rfind("FTP setup: Fmt[-1] ", 0), 0u) << host.logLines.back();
    host.answerDialog<FtpSetupDialog>([&](FtpSetupDialog& d) {
        d.ftpFormat = 0;
        return true;
    });
    view.runCommand(ftpSetupKey);
    host.answerDialog<FtpSetupDialog>([&](FtpSetupDialog& d) {
        shownUnset = d.ftpFormat == -1;
        return true;
    });
    view.runCommand(ftpSetupKey);
    EXPECT_FALSE(shownUnset);
    EXPECT_EQ(host.logLines.back().rfind("FTP setup: Fmt[0] ", 0), 0u) << host.logLines.back();
}

// "Require TLS" is off until the setup turns it on, and the next upload
// then asks for it.
TEST_F(ViewRemoteTest, TheSetupTurnsRequireTlsOn) {
    bool shownOff = false;
    host.answerDialog<FtpSetupDialog>([&](FtpSetupDialog& d) {
        shownOff = !d.ftpRequireTls;
        d.ftpRequireTls = true;
        d.ftpFormat = 1;
        return true;
    });
    view.runCommand(ftpSetupKey);
    EXPECT_TRUE(shownOff);
    EXPECT_TRUE(view.remote.settings.ftp.ftpRequireTls);
    host.answerDialog<FtpSetupDialog>([&](FtpSetupDialog& d) {
        shownOff = !d.ftpRequireTls;
        return false;
    });
    view.runCommand(ftpSetupKey);
    EXPECT_FALSE(shownOff);
}

TEST_F(ViewRemoteTest, AControlTextStartsACaptureWithItsSettings) {
    connectSimulator();
    view.runCommand(externalControlKey);
    EXPECT_TRUE(view.commandState(externalControlKey).checked);
    // Two images with the prefix "ext-" give ext-000.fit and ext-001.fit, in place of the
    // fixture's "night-". The object name M13 ends up in the image's metadata.
    host.clipboardTextValue = "/nj /r 2 /f ext- /i M13 /a";
    host.runFor(1000);
    EXPECT_TRUE(view.capture.running());
    // The text is taken off the clipboard once it has been read.
    EXPECT_FALSE(host.clipboardTextValue.has_value());
    view.runCommand(externalControlKey);  // off again, so virtual time can run out
    host.runUntilIdle();
    EXPECT_TRUE(fs::exists(images() / "ext-000.fit"));
    EXPECT_TRUE(fs::exists(images() / "ext-001.fit"));
    EXPECT_EQ(view.image.meta.objectName, "M13");
}

// A running capture is never changed by a control text: the newest text
// that came meanwhile starts once the capture has ended.
TEST_F(ViewRemoteTest, AControlTextDuringACaptureWaitsForItsEnd) {
    connectSimulator();
    view.captureSettings.framesPerImage = 200;
    view.runCommand(externalControlKey);
    host.clipboardTextValue = "/nj /r 2 /f first- /a";
    host.runFor(1000);
    ASSERT_TRUE(view.capture.running());
    host.clipboardTextValue = "/nj /r 5 /f second- /i M1 /a";
    host.runFor(1000);
    ASSERT_TRUE(view.capture.running());
    host.clipboardTextValue = "/nj /r 1 /f third- /i M3 /a";
    host.runFor(1000);
    ASSERT_TRUE(view.capture.running());
    EXPECT_FALSE(host.clipboardTextValue.has_value());
    EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(),
                         "External control: request queued until the capture ends"),
              2);
    // The running capture keeps its own settings.
    EXPECT_EQ(view.captureSettings.fileNamePrefix, "first-");
    EXPECT_EQ(view.captureSettings.totalImages, 2);
    while (view.capture.running()) host.runFor(100);
    EXPECT_EQ(view.captureSettings.fileNamePrefix, "first-");
    host.runFor(1000);  // the next poll starts the request that waited
    EXPECT_TRUE(view.capture.running());
    view.runCommand(externalControlKey);
    host.runUntilIdle();
    EXPECT_TRUE(fs::exists(images() / "first-000.fit"));
    EXPECT_TRUE(fs::exists(images() / "first-001.fit"));
    EXPECT_FALSE(fs::exists(images() / "first-002.fit"));
    EXPECT_TRUE(fs::exists(images() / "third-000.fit"));
    EXPECT_FALSE(fs::exists(images() / "third-001.fit"));
    EXPECT_FALSE(fs::exists(images() / "second-000.fit"));
    EXPECT_EQ(view.image.meta.objectName, "M3");
}

TEST_F(ViewRemoteTest, TheShellCommandRunsAfterEveryFrame) {
    const std::string record = (dir.path() / "runs.txt").string();
    view.remote.settings.shell.shellCommand =
        std::string(NJ_ARGV_RECORDER_PATH) + " " + record + " frame";
    view.runCommand(shellEnableKey);
    connectSimulator();
    view.captureSettings.totalImages = 2;
    // Two images of three frames make six runs: the command follows frames, not images.
    view.captureSettings.framesPerImage = 3;
    view.runCommand(capture::captureStartKey);
    ASSERT_TRUE(runWithRealPeers());
    EXPECT_EQ(readFile(record), "frame\nframe\nframe\nframe\nframe\nframe\n");
    EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(), "Shell: recorded"), 6);
}

// A command that cannot start is logged once in each capture: the last
// frame of a capture still belongs to it, the first frame of the next one
// reports again.
TEST_F(ViewRemoteTest, AShellCommandThatCannotStartIsLoggedOncePerCapture) {
    view.remote.settings.shell.shellCommand = (dir.path() / "no-such-tool").string() + " frame";
    view.runCommand(shellEnableKey);
    connectSimulator();
    view.captureSettings.totalImages = 2;
    view.captureSettings.framesPerImage = 3;
    auto failures = [&] {
        return std::count_if(host.logLines.begin(), host.logLines.end(), [](const std::string& l) {
            return l.rfind("The executable with path: ", 0) == 0;
        });
    };
    for (int capture = 1; capture <= 2; ++capture) {
        SCOPED_TRACE(capture);
        view.runCommand(capture::captureStartKey);
        ASSERT_TRUE(view.capture.running());
        ASSERT_TRUE(runWithRealPeers());
        EXPECT_EQ(failures(), capture);
        EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(), "Shell tested"),
                  6 * capture);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ViewRemoteTest, AnFtpCaptureOfThreeImagesUsesOneLogin) {
    const fs::path home = dir.path() / "server";
    fs::create_directories(home / "sky");
    test::FtpTestServer server("observer", "s3cret-Pw9", home.string());
    ASSERT_NE(server.port(), 0) << "pyftpdlib did not start (python3-pyftpdlib installed?)";
    FtpSettings& ftp = view.remote.settings.ftp;
    ftp.ftpServer = server.address();
    ftp.ftpUser = "observer";
    ftp.ftpPassword = "s3cret-Pw9";
    ftp.ftpDirectory = "sky";
    ftp.ftpFileName = "latest";
    ftp.ftpFormat = 1;
    ftp.ftpTitle = "M42";
    ftp.ftpTimeTag = true;
    view.runCommand(ftpEnableKey);
    connectSimulator();
    view.captureSettings.totalImages = 3;
    view.captureSettings.framesPerImage = 1;
    view.runCommand(capture::captureStartKey);
    ASSERT_TRUE(runWithRealPeers());

    const std::string log = server.logOnceItHas("FTP session closed");
    EXPECT_EQ(count(log, "logged in"), 1) << log;
    // Each file goes under a temporary name and is renamed once complete.
    EXPECT_EQ(count(log, "STOR " + (home / "sky" / "latest.jpg.part").string() + " completed=1"), 3)
        << log;
    EXPECT_EQ(count(log, "RNTO " + (home / "sky" / "latest.jpg").string()), 3) << log;
    EXPECT_FALSE(fs::exists(home / "sky" / "latest.jpg.part"));
    // Exported in the program's own folder, never where it was started.
    EXPECT_FALSE(fs::exists(dir.path() / "latest.jpg"));
    const std::string sent = readFile(app::settings::settingsDirectory() / "latest.jpg");
    EXPECT_EQ(sent.substr(0, 2), "\xFF\xD8");
    EXPECT_TRUE(readFile(home / "sky" / "latest.jpg") == sent);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(view.remote.uploader().connected());  // closed after the capture
    EXPECT_EQ(count(log, "FTP session closed"), 1);
}

}  // namespace
}  // namespace nj::remote
