// The view end to end: the sky simulator captures through the real frame
// decoding and FITS writer, and the FITS commands go through the test host.
#include "app/view/nightjarview.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/view/fitsheaderdialog.h"
#include "capture/capturecommands.h"
#include "common/textformat.h"
#include "imagefiles/fits16.h"
#include "sources/simulatorsource.h"
#include "tests/support/eventually.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"
#include "tests/view/viewcapture.h"

namespace nj::app {
namespace {

namespace fs = std::filesystem;

// Runs a whole view against a scripted host: a test queues dialog answers or timed events in the
// host, runs a command, then checks the view's fields, the host's record of messages, log lines
// and requests, and the files on disk. The fixture sends captures to a temporary folder, and tests
// that take pictures connect a simulated camera first. Answers must be queued before the command
// that opens the dialog. The test of leftover files builds its own view, because its files must
// exist before the view starts.
class ViewTest : public ::testing::Test {
  protected:
    ViewTest() : view(host) { captureInto(view, dir.dir(), "night-"); }

    // The frame size is set while the test still owns the simulator, since connecting hands it
    // over. A failed ASSERT leaves only this helper, so the calling test would run on.
    void connectSimulator(int width = 160, int height = 120) {
        auto simulator = std::make_unique<sources::SimulatorSource>(host, host);
        simulator->setFrameSize(width, height);
        ASSERT_TRUE(view.connectSource(std::move(simulator)));
    }

    // Binary mode and the unformatted iterator keep every byte, blanks included. A missing file
    // gives an empty string, which then fails the searches for expected text.
    std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Members are destroyed in reverse order, so the view goes first, while its host and the
    // folder it writes to still exist.
    test::TempDir dir;
    test::TestHost host;
    CNightjarView view;
};

// Loading and header editing need neither source nor image, Start needs a source, and both save
// commands need an image. The states are therefore checked before connecting, after it, and after
// one capture.
TEST_F(ViewTest, CommandsAreEnabledByConnectionAndImage) {
    EXPECT_FALSE(view.commandState(capture::captureStartKey).enabled);
    EXPECT_FALSE(view.commandState(fileSaveFitsKey).enabled);
    EXPECT_FALSE(view.commandState(fileSave16Key).enabled);
    EXPECT_TRUE(view.commandState(fileLoadFitsKey).enabled);
    EXPECT_TRUE(view.commandState(fitsHeaderKey).enabled);
    EXPECT_EQ(view.commandState(capture::captureStartKey).text, "&Start");

    connectSimulator();
    EXPECT_TRUE(view.commandState(capture::captureStartKey).enabled);
    EXPECT_TRUE(host.logged("VfW driver 0 connected"));
    EXPECT_EQ(host.windowFits.back(), std::make_pair(160, 120));

    runCapture(view, host, 1, 1);
    EXPECT_TRUE(view.commandState(fileSaveFitsKey).enabled);
    EXPECT_TRUE(view.commandState(fileSave16Key).enabled);
}

TEST_F(ViewTest, SimulatorCaptureWritesFitsFilesThatLoadBack) {
    for (auto method : {common::CaptureMethod::clipboard, common::CaptureMethod::scratchFile}) {
        SCOPED_TRACE(static_cast<int>(method));
        view.captureSettings.captureMethod = method;
        connectSimulator();
        // Read before the run, so that first + 1 names the second of the two images: a start at 0
        // gives night-001.fit.
        const int first = view.captureSettings.fileNumber;
        runCapture(view, host, 2, 3);

        const std::string path = dir.file("night-" + common::format("%03d", first + 1) + ".fit");
        ASSERT_TRUE(fs::exists(path));
        // One header block plus the pixels at four bytes each, rounded up to whole blocks of 2880:
        // 76800 bytes need 27 blocks, so the file has 2880 + 77760 = 80640 bytes.
        EXPECT_EQ(fs::file_size(path), 2880u + ((160u * 120u * 4u + 2879u) / 2880u) * 2880u);
        // Kept before the load replaces the plane, so that the comparison below is between the
        // captured pixels and those read from disk.
        const imagefiles::Plane captured = view.image.planeRed;

        host.answerOpenFile(std::vector<std::string>{path});
        view.runCommand(fileLoadFitsKey);
        EXPECT_EQ(view.image.planeRed, captured);
        EXPECT_EQ(view.image.imageWidth, 160);
        EXPECT_EQ(view.image.meta.exposureSeconds > 0, true);
        EXPECT_TRUE(view.image.meta.imageValid);
        EXPECT_TRUE(view.display.autoContrastRequest);
        EXPECT_EQ(view.lastFileText, path);
        EXPECT_TRUE(host.logged("Fits file loaded: " + path));
        EXPECT_EQ(host.fileDialogs.back().title, "Select the image to load");
        EXPECT_EQ(host.fileDialogs.back().filter, "Fits Files (*.fit)|*.fit||");
    }
}

TEST_F(ViewTest, ColourCaptureWritesAColourSet) {
    view.image.colourImages = true;
    connectSimulator();
    runCapture(view, host, 1, 2);
    for (const char* tag : {"(red)", "(grn)", "(blu)"})
        EXPECT_TRUE(fs::exists(dir.file(std::string("night-000") + tag + ".fit"))) << tag;

    // The (blu) file is chosen although the title asks for the (red) one: the choice must still
    // load as a valid image.
    host.answerOpenFile(std::vector<std::string>{dir.file("night-000(blu).fit")});
    view.runCommand(fileLoadFitsKey);
    EXPECT_EQ(host.fileDialogs.back().title,
              "Select the (red) image to load - (grn) etc must exist");
    EXPECT_TRUE(view.image.meta.imageValid);
    EXPECT_EQ(view.image.planeBlue.size(), 160u * 120u);
}

TEST_F(ViewTest, SaveCommandsAskForANameAndLog) {
    connectSimulator();
    runCapture(view, host, 1, 1);

    const std::string path = dir.file("saved.fit");
    host.answerSaveFile(path);
    view.runCommand(fileSaveFitsKey);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(host.logged("Image saved to " + path));
    const host::FileDialogRequest& request = host.fileDialogs.back();
    EXPECT_EQ(request.title, "Save current image to FITS file");
    EXPECT_TRUE(request.promptOverwrite);
    EXPECT_EQ(request.startDirectory, dir.dir());

    // A second name, so that the file check below cannot be met by the file of the first save.
    const std::string path16 = dir.file("saved16.fit");
    host.answerSaveFile(path16);
    view.runCommand(fileSave16Key);
    EXPECT_TRUE(host.logged("Image sent to 16-bit Fits"));
    EXPECT_TRUE(fs::exists(path16));
    EXPECT_NE(view.display.imageCaption.find("saved16.fit"), std::string::npos);
}

TEST_F(ViewTest, HeaderCardsAreLoggedCutAndWritten) {
    // Returning true stands for OK. Only two of the four cards get a value, which the log and the
    // file treat differently below.
    host.answerDialog<FitsHeaderDialog>([](FitsHeaderDialog& d) {
        EXPECT_EQ(d.cards[0].keyword, "OBSERVER");
        d.cards[0].value = "Ann Ray";
        d.cards[1].keyword = "TELESCOPE";  // nine characters: cut to eight
        d.cards[1].value = "C8";
        return true;
    });
    view.runCommand(fitsHeaderKey);
    // The log lists all four cards, empty ones too, with TELESCOPE already cut to TELESCOP.
    EXPECT_TRUE(host.logged(
        "Fits headers defined: P1[OBSERVER] P2[TELESCOP] P3[INSTRUME] P4[COMMENT] V1[Ann Ray] "
        "V2[C8] V3[] V4[] "));

    connectSimulator();
    runCapture(view, host, 1, 1);
    // Only the first header block is searched, so pixel data cannot produce a match by chance.
    const std::string header = readFile(dir.file("night-000.fit")).substr(0, 2880);
    EXPECT_NE(header.find("OBSERVER= 'Ann Ray'"), std::string::npos);
    EXPECT_NE(header.find("TELESCOP= 'C8'"), std::string::npos);
    // A card left without a value is not written to the file, although the log showed its keyword.
    EXPECT_EQ(header.find("INSTRUME="), std::string::npos);
}

TEST_F(ViewTest, HeaderCardsNoReaderAcceptsAreRefusedAndTheDialogShownAgain) {
    // Three answers are used up in turn: a lower-case keyword, then a value that is too long, then
    // an acceptable set. Each refusal opens the dialog again.
    host.answerDialog<FitsHeaderDialog>([](FitsHeaderDialog& d) {
        d.cards[0].keyword = "observer";
        d.cards[0].value = "Ann";
        return true;
    });
    host.answerDialog<FitsHeaderDialog>([](FitsHeaderDialog& d) {
        EXPECT_EQ(d.cards[0].keyword, "observer");  // what was typed is kept
        d.cards[0].keyword = "OBSERVER";
        // A FITS card has 80 columns; the keyword field with its equals sign and blank takes 10
        // and the quotes 2, which leaves 68. So 69 characters are one too many.
        d.cards[1].value = std::string(69, 'x');
        return true;
    });
    host.answerDialog<FitsHeaderDialog>([](FitsHeaderDialog& d) {
        d.cards[1].value = "C8";
        return true;
    });
    view.runCommand(fitsHeaderKey);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(host.messages[0].starts_with("The keyword [observer] cannot")) << host.messages[0];
    EXPECT_TRUE(host.messages[1].starts_with("The value of [TELESCOP] is too long"))
        << host.messages[1];
    // The third answer did not touch this keyword, so the correction made in the second one was
    // carried over.
    EXPECT_EQ(view.image.meta.fitsUserCards[0].keyword, "OBSERVER");
    EXPECT_EQ(view.image.meta.fitsUserCards[1].value, "C8");
    EXPECT_TRUE(
        host.logged("Fits headers defined: P1[OBSERVER] P2[TELESCOP] P3[INSTRUME] "
                    "P4[COMMENT] V1[Ann] V2[C8] V3[] V4[] "));
}

TEST_F(ViewTest, HeaderCardsWithTheFilesOwnKeywordsAreRefusedByName) {
    for (const char* keyword : {"NAXIS1", "END", "BZERO", "EXPTIME", "DATE-OBS"}) {
        // Every keyword here is well formed and at most eight characters long, so neither spelling
        // nor cutting can be the reason for the refusal.
        host.answerDialog<FitsHeaderDialog>([keyword](FitsHeaderDialog& d) {
            d.cards[3].keyword = keyword;
            d.cards[3].value = "5";
            return true;
        });
        // The refusal opens the dialog again, and this cancel is what ends the command.
        host.answerDialog<FitsHeaderDialog>([](FitsHeaderDialog&) { return false; });
        // Cleared in each round so that the count below covers one keyword only.
        host.messages.clear();
        view.runCommand(fitsHeaderKey);
        ASSERT_EQ(host.messages.size(), 1u) << keyword;
        EXPECT_TRUE(host.messages[0].starts_with(std::string("The keyword [") + keyword +
                                                 "] cannot be a card of your own"))
            << host.messages[0];
        // The cancelled edit must not stick, so each round also starts from the same COMMENT card.
        EXPECT_EQ(view.image.meta.fitsUserCards[3].keyword, "COMMENT");
    }
}

TEST_F(ViewTest, CancelAfterARefusedHeaderKeepsTheCards) {
    host.answerDialog<FitsHeaderDialog>([](FitsHeaderDialog& d) {
        // The blank inside the keyword causes the refusal; the value itself would be acceptable.
        d.cards[2].keyword = "IN STR";
        d.cards[2].value = "x";
        return true;
    });
    host.answerDialog<FitsHeaderDialog>([](FitsHeaderDialog&) { return false; });
    view.runCommand(fitsHeaderKey);
    EXPECT_EQ(host.messages.size(), 1u);
    // Both the keyword and the value typed before the refusal are dropped, not just the faulty
    // one.
    EXPECT_EQ(view.image.meta.fitsUserCards[2].keyword, "INSTRUME");
    EXPECT_EQ(view.image.meta.fitsUserCards[2].value, "");
}

// A run killed while writing leaves its temporaries; the next start removes
// those of ended processes from the image folder, and nothing else.
TEST(ViewStartTest, TemporariesOfAKilledRunAreRemovedFromTheImageFolder) {
    test::TempDir dir;
    const pid_t child = ::fork();
    // _exit skips the exit handlers and stdio buffers copied from the test program. The parent
    // then reaps the child, because an ended process keeps its number until it is waited for.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = dir.file(".nightjar-" + std::to_string(child) + "-0.part");
    const std::string scratch = dir.file("tempgrab.bmp.tmp" + std::to_string(child));
    // The finished image is the counterexample: it lies in the same folder and must survive the
    // cleaning.
    for (const std::string& path : {stale, scratch, dir.file("night-000.fit")})
        std::ofstream(path) << "x";
    // XDG_CONFIG_HOME has to be set, since a path cannot be built from a null pointer.
    const fs::path settings = fs::path(std::getenv("XDG_CONFIG_HOME")) / "nightjar";
    fs::create_directories(settings);
    // The unnamed stream closes at the end of this statement, so the settings are complete on disk
    // before the view reads its image folder from them.
    std::ofstream(settings / "settings.conf")
        << "[SOFTWARE\\Tarnhill\\Nightjar\\3.4]\nDIR text \"" << dir.dir() << "\"\n";

    // The working directory belongs to the whole process. It is put back once the view is gone, so
    // that a change made there does not reach later tests.
    const fs::path cwd = fs::current_path();
    {
        test::TestHost host;
        CNightjarView view(host);
        EXPECT_EQ(view.captureSettings.imageDirectory, dir.dir());
        EXPECT_TRUE(host.logged("Removed 2 temporary files left by an earlier run"));
    }
    fs::current_path(cwd);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_TRUE(fs::exists(dir.file("night-000.fit")));
}

TEST_F(ViewTest, AnImageFolderRemovedDuringTheCaptureIsReportedOnceAndEndsIt) {
    connectSimulator();
    view.captureSettings.captureMethod = common::CaptureMethod::clipboard;
    view.captureSettings.totalImages = 5;
    view.captureSettings.timeLapseMs = 1000;
    view.runCommand(capture::captureStartKey);
    host.runFor(500);  // into the wait for the third image
    // Written on the writer thread meanwhile.
    ASSERT_TRUE(test::eventually([&] { return fs::exists(dir.file("night-001.fit")); }));
    // Two images are on disk by now, so the third is the first one whose writing can fail.
    fs::remove_all(dir.path());
    host.runUntilIdle();
    EXPECT_FALSE(view.capture.running());
    // Comparing the whole list proves that the message came exactly once.
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Images cannot be saved in " + dir.path().string() +
                                       ": No such file or directory"});
    EXPECT_TRUE(host.logged("End capture"));
    // The writer's failure with the third image ended the capture before the fourth.
    EXPECT_LT(host.now(), 3500);
}

TEST_F(ViewTest, ASeriesThatWillNotFitIsWarnedOfBeforeItStarts) {
    connectSimulator(1392, 1040);
    view.captureSettings.captureMethod = common::CaptureMethod::clipboard;
    // A single image of the same size brings no warning, so the one below is due to the length of
    // the series.
    runCapture(view, host, 1, 1);
    EXPECT_TRUE(host.messages.empty());

    // 1200 log series of 1023 images of 5.8 MB: petabytes.
    view.captureSettings.totalImages = 1200;
    view.longExposure.logExposures = true;
    view.longExposure.logSteps = 10;
    view.longExposure.logProportional = 1;
    view.runCommand(capture::captureStartKey);
    // The warning does not hold the capture back; the series is under way and Escape has to end
    // it.
    ASSERT_TRUE(view.capture.running());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(host.messages[0].starts_with("The images of this series will not fit in " +
                                             dir.path().string() + ": they need about "))
        << host.messages[0];
    view.onKey(ViewKey::escape);
    host.runUntilIdle();
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(ViewTest, EscapeAbortsTheCaptureWithASound) {
    connectSimulator();
    view.longExposure.parallelControl = true;
    view.longExposure.exposureMs = 30000;
    view.captureSettings.totalImages = 5;
    view.runCommand(capture::captureStartKey);
    // Five seconds fall well inside the first exposure of 30 seconds. The event is scheduled first
    // because runUntilIdle returns only when nothing is left to do.
    host.schedule(5000, [&] { view.onKey(ViewKey::escape); });
    host.runUntilIdle();
    EXPECT_EQ(host.sounds.front(), "ding.wav");
    // The image under way is still saved, but no second one is begun. Ending before 6000 shows
    // that the exposure was cut short, not waited out.
    EXPECT_TRUE(fs::exists(dir.file("night-000.fit")));
    EXPECT_FALSE(fs::exists(dir.file("night-001.fit")));
    EXPECT_LT(host.now(), 6000);
}

TEST_F(ViewTest, APortFaultDuringACaptureIsShownUnderTheImageAndTheCaptureGoesOn) {
    connectSimulator();
    view.portFactory.useSystem();  // the real serial port, not the simulated lines
    // A pseudo-terminal has no modem lines: setting them fails as a dead adapter does.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The other end of the pair can be opened only after both grantpt and unlockpt, so each step
    // must succeed before the device name is used.
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    // Index 0 holds the device of port 1, the one opened below.
    view.cameraPort.devicePaths.serialDevices[0] = device;
    view.longExposure.cameraPort = 4;
    ASSERT_TRUE(view.cameraPort.openSerialPort(1));
    view.longExposure.serialControl = true;
    view.longExposure.exposureMs = 2000;
    runCapture(view, host, 2, 1);

    EXPECT_TRUE(host.messages.empty());
    EXPECT_NE(view.display.imageCaption.find("stopped working"), std::string::npos)
        << view.display.imageCaption;
    // The fault appears in the caption only; the text about the last file stays free of it.
    EXPECT_EQ(view.lastFileText.find("stopped working"), std::string::npos);
    EXPECT_EQ(std::count_if(host.logLines.begin(), host.logLines.end(),
                            [&](const std::string& line) {
                                // rfind from position 0 tests for a prefix. Two images were taken,
                                // yet the fault is logged once.
                                return line.rfind("Camera port " + device + " failed", 0) == 0;
                            }),
              1);
    EXPECT_TRUE(fs::exists(dir.file("night-001.fit")));
    // The fault switches serial control off, and the second image is still taken and saved.
    EXPECT_FALSE(view.longExposure.serialControl);

    // Outside a capture the same fault is a message box.
    ASSERT_TRUE(view.cameraPort.openSerialPort(1));
    // Set again because the fault during the capture cleared it.
    view.longExposure.serialControl = true;
    view.cameraPort.setCameraSerialLines(1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("stopped working"), std::string::npos);
    // The master stays open until here, since closing it would hang up the device and bring a
    // different failure.
    close(master);
}

}  // namespace
}  // namespace nj::app
