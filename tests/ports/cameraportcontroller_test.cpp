// The program's ports: merging on a shared parallel port, claiming access,
// the camera's serial lines and what happens when a port fails.
#include "ports/cameraportcontroller.h"

#include <gtest/gtest.h>

#include "ports/fakeports.h"
#include "ports/portbits.h"
#include "ports/serialport.h"
#include "tests/support/testhost.h"

namespace nj::ports {
namespace {

// Keeps just the bytes, in the order they were written, so that a test can compare a sequence
// without the other data recorded with each write.
std::vector<std::uint8_t> values(const std::vector<TimedByte>& writes) {
    std::vector<std::uint8_t> v;
    for (const TimedByte& w : writes) v.push_back(w.value);
    return v;
}

class ControllerTest : public ::testing::Test {
  protected:
    // The controller works on the fixture's own host, settings and factory: tests change settings
    // after construction, and the controller switches control flags off in the same object. The
    // port is declared last so that the other three are built before it and destroyed after it.
    ControllerTest() : factory(&host), port(host, settings, factory) {}

    test::TestHost host;
    common::LongExposureSettings settings;
    FakePortFactory factory;
    CameraPortController port;
};

TEST_F(ControllerTest, MasksFromPatternsAndRelayBits) {
    // The mask covers the bits that differ between the five patterns, not those that are set. The
    // default patterns vary in the four low bits, while five equal patterns of 0x37 give an empty
    // mask.
    EXPECT_EQ(cameraMaskOf(settings), 0x0F);  // 0, 4, 7, 7, 15
    settings.quiescentState = settings.disabledState = 0x37;
    settings.integrationState = settings.finaleState = settings.postState = 0x37;
    EXPECT_EQ(cameraMaskOf(settings), 0x00);
    // The arguments are bit numbers, so 7, 6, 5 and 4 give 0xF0. A number used twice counts once:
    // 0, 1, 1 and 3 give 1 + 2 + 8 = 0x0B.
    EXPECT_EQ(guideMaskOf(7, 6, 5, 4), 0xF0);
    EXPECT_EQ(guideMaskOf(0, 1, 1, 3), 0x0B);
}

TEST_F(ControllerTest, SharedPortMergesCameraAndGuideBits) {
    struct Case {
        int guidePort;
        std::uint8_t cameraState, cameraMask, guideState, guideMask, pattern, sent;
    };
    // On a shared port the byte sent is built from both stored states, each cut to its mask: (0x07
    // & 0x0F) | (0xA0 & 0xF0) = 0xA7. The pattern argument itself does not count there, as the
    // 0x55 row with empty masks shows, so a user's state has to be stored before the write.
    const Case cases[] = {
        // Either user writing sends its own bits and keeps the other's.
        {888, 0x07, 0x0F, 0xA0, 0xF0, 0x07, 0xA7},
        {888, 0x07, 0x0F, 0xA0, 0xF0, 0xA0, 0xA7},
        // Bits outside a user's mask never pass.
        {888, 0xFF, 0x0F, 0xFF, 0x30, 0x00, 0x3F},
        {888, 0x00, 0x00, 0x00, 0x00, 0x55, 0x00},
        // Another port: the pattern as it is.
        {956, 0x07, 0x0F, 0xA0, 0xF0, 0x05, 0x05},
        {1, 0x07, 0x0F, 0xA0, 0xF0, 0x05, 0x05},  // guide port COM2
    };
    ASSERT_TRUE(port.unlockPortAccess(888));
    for (const Case& c : cases) {
        port.guide = {c.guidePort, c.guideState, c.guideMask};
        port.cameraState = c.cameraState;
        port.cameraMask = c.cameraMask;
        port.writePort(888, c.pattern);
        // The cases share one port and one log, so the newest entry belongs to the current case.
        EXPECT_EQ(factory.parallel("/dev/parport0")->writes.back().value, c.sent)
            << std::hex << int(c.pattern) << " guide port " << std::dec << c.guidePort;
    }
}

TEST_F(ControllerTest, CameraHookStoresTheStateBeforeMerging) {
    settings.cameraPort = 888;
    settings.parallelControl = true;
    port.guide = {888, 0xA0, 0xF0};
    ASSERT_TRUE(port.unlockPortAccess(888));
    // The guide bits 0xA0 stay set in both bytes while the camera's change from 7 to 4.
    port.writeCameraPort(0x07);
    port.writeCameraPort(0x04);
    EXPECT_EQ(port.cameraState, 0x04);
    EXPECT_EQ(values(factory.parallel("/dev/parport0")->writes),
              (std::vector<std::uint8_t>{0xA7, 0xA4}));
}

TEST_F(ControllerTest, UnlockSucceedsOnceAndIsRetriedAfterAFailure) {
    // The factory's record for a device can be fetched before the port is opened, which lets a
    // test arrange a failure in advance. Address 956 leads to this device, and 888 to
    // /dev/parport0.
    auto log = factory.parallel("/dev/parport1");
    log->refuseClaim = true;
    std::vector<std::string> helpPages;
    port.openHelp = [&](const std::string& page) { helpPages.push_back(page); };

    EXPECT_FALSE(port.unlockPortAccess(956));
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Couldn't access /dev/parport1 device driver"});
    EXPECT_EQ(host.logLines, std::vector<std::string>{"/dev/parport1 not OK"});
    EXPECT_EQ(helpPages, std::vector<std::string>{"ports.md"});
    EXPECT_TRUE(port.accessNeedsUnlock(956));

    log->refuseClaim = false;
    EXPECT_TRUE(port.unlockPortAccess(956));
    // A repeated unlock succeeds without another claim or log line, which is why the count below
    // is 2 and not 3.
    EXPECT_TRUE(port.unlockPortAccess(956));
    EXPECT_FALSE(port.accessNeedsUnlock(956));
    EXPECT_EQ(log->claims, 2);  // the failed and the successful attempt only
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"/dev/parport1 not OK", "/dev/parport1 OK"}));
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(ControllerTest, AnAddressWithoutADeviceCannotBeUnlocked) {
    // This address has no device by default, so nothing is opened and the message names the
    // address in four hex digits. An entry added to devicePaths takes effect on the next attempt,
    // with the same controller.
    EXPECT_FALSE(port.unlockPortAccess(0x2E8));
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Couldn't access parallel port 02E8 device driver"});
    EXPECT_TRUE(factory.opened.empty());
    port.devicePaths.parallelDevices[0x2E8] = "/dev/parport3";
    EXPECT_TRUE(port.unlockPortAccess(0x2E8));
    EXPECT_EQ(factory.opened, std::vector<std::string>{"/dev/parport3"});
}

TEST_F(ControllerTest, WritesWithoutAccessAreIgnored) {
    settings.cameraPort = 888;
    port.writeCameraPort(0x07);  // control off: no claim is attempted
    port.writePort(956, 0x01);
    EXPECT_TRUE(factory.opened.empty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ControllerTest, ControlOnWithoutAccessClaimsOnFirstWriteOrSwitchesOff) {
    settings.cameraPort = 888;
    settings.parallelControl = true;
    factory.parallel("/dev/parport0")->refuseClaim = true;
    port.writeCameraPort(0x00);
    // The refused claim has already switched control off, so this write makes no second claim and
    // shows no second message.
    port.writeCameraPort(0x04);
    EXPECT_FALSE(settings.parallelControl);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(factory.parallel("/dev/parport0")->claims, 1);

    factory.parallel("/dev/parport0")->refuseClaim = false;
    settings.parallelControl = true;
    // The write that triggers the claim is not lost: once access is granted, its byte is sent.
    port.writeCameraPort(0x07);
    EXPECT_EQ(values(factory.parallel("/dev/parport0")->writes), std::vector<std::uint8_t>{0x07});
}

TEST_F(ControllerTest, AParallelPortThatFailsIsReportedOnceAndControlGoesOff) {
    settings.cameraPort = 888;
    settings.parallelControl = true;
    ASSERT_TRUE(port.unlockPortAccess(888));
    // Unlocking logged a line of its own, which would upset the exact comparison below.
    host.logLines.clear();
    factory.parallel("/dev/parport0")->failWrites = true;
    // The first write fails and switches control off; the other three must then pass without
    // further reports. Access is given up too, so the port has to be unlocked again.
    for (std::uint8_t p : {0, 4, 7, 7}) port.writeCameraPort(p);

    EXPECT_FALSE(settings.parallelControl);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("/dev/parport0"), std::string::npos);
    EXPECT_NE(host.messages[0].find("Long exposure control has been switched off."),
              std::string::npos);
    EXPECT_EQ(host.logLines,
              std::vector<std::string>{"Camera port /dev/parport0 failed: write: No such device"});
    EXPECT_TRUE(port.accessNeedsUnlock(888));
}

TEST_F(ControllerTest, SerialLinesFollowBitsZeroAndOneDtrFirst) {
    settings.cameraPort = 5;
    // COM numbers count from 1 and the device names from 0, so COM2 is /dev/ttyS1.
    ASSERT_TRUE(port.openSerialPort(2));
    auto log = factory.serial("/dev/ttyS1");
    port.setCameraSerialLines(0x02);
    port.setCameraSerialLines(0x01);
    port.setCameraSerialLines(0xFC);  // only the two low bits count
    // Bit 0 drives DTR and bit 1 drives RTS. Each call sets both lines, even one that already has
    // the right level: RTS is lowered by 0x01 and again by 0xFC.
    EXPECT_EQ(log->lines, (std::vector<LineChange>{{0, 'D', false},
                                                   {0, 'R', true},
                                                   {0, 'D', true},
                                                   {0, 'R', false},
                                                   {0, 'D', false},
                                                   {0, 'R', false}}));
}

TEST_F(ControllerTest, OpeningAgainFlushesAndClosesTheOldPort) {
    ASSERT_TRUE(port.openSerialPort(1));
    auto first = factory.serial("/dev/ttyS0");
    ASSERT_TRUE(port.openSerialPort(3));
    // The old port is flushed before it is let go, and the new one is then the only port that
    // shutdown has left to close.
    EXPECT_EQ(first->flushes, 1);
    EXPECT_TRUE(first->closed);
    EXPECT_TRUE(port.serialPortOpen());
    port.shutdown();
    EXPECT_TRUE(factory.serial("/dev/ttyS2")->closed);
    EXPECT_FALSE(port.serialPortOpen());
}

TEST_F(ControllerTest, SerialOpenFailuresShowTheirMessages) {
    struct Case {
        int com;
        SerialOpenError error;
        const char* message;
    };
    const Case cases[] = {
        {1, SerialOpenError::openFailed, "Error opening port - check Setup comms port"},
        {1, SerialOpenError::settingsFailed, "Error in SetCommState - check Setup comms port"},
        {9, SerialOpenError::none, "Problem with comms spec string"},
    };
    for (const Case& c : cases) {
        host.messages.clear();
        // The last case needs no arranged failure, since COM9 has no device and the controller
        // rejects the number itself.
        if (c.error != SerialOpenError::none) factory.failSerialOpen("/dev/ttyS0", c.error);
        EXPECT_FALSE(port.openSerialPort(c.com));
        EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
        EXPECT_FALSE(port.serialPortOpen());
        // Line changes on a port that is not open have no effect.
        port.setCameraSerialLines(0x03);
        EXPECT_EQ(host.messages.size(), 1u);
    }
}

TEST_F(ControllerTest, ASerialPortThatFailsIsReportedOnce) {
    settings.cameraPort = 4;
    settings.serialControl = true;
    ASSERT_TRUE(port.openSerialPort(1));
    // Set after opening, so that the open succeeds and the first line change fails. That failure
    // closes the port, and the second change then finds nothing to act on, leaving one message and
    // one log line.
    factory.serial("/dev/ttyS0")->failLines = true;
    port.setCameraSerialLines(0x00);
    port.setCameraSerialLines(0x01);
    EXPECT_FALSE(settings.serialControl);
    EXPECT_FALSE(port.serialPortOpen());
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.logLines.size(), 1u);
    EXPECT_NE(host.logLines[0].find("/dev/ttyS0"), std::string::npos);
}

TEST_F(ControllerTest, APortHeldByAnotherProgramIsClaimedOnceItIsFree) {
    auto log = factory.parallel("/dev/parport0");
    // A busy port is retried, unlike a refused claim, which fails at once. Five busy answers
    // followed by a success make the six claims counted below.
    log->busyClaims = 5;
    host.startTimer(host::oneShotTimer, 50);
    EXPECT_TRUE(port.unlockPortAccess(888));
    host.stopTimer(host::oneShotTimer);
    EXPECT_EQ(log->claims, 6);
    EXPECT_TRUE(host.messages.empty());
    // The window's timers ran while the claim was waiting.
    EXPECT_GE(host.timerTicks.size(), 5u);
}

TEST_F(ControllerTest, APortNeverFreedIsGivenUpAtTheTimeLimitAndReported) {
    auto log = factory.parallel("/dev/parport0");
    // Far more busy answers than the wait can use up, so the time limit ends it and not the count.
    log->busyClaims = 1000000;
    std::vector<std::string> helpPages;
    port.openHelp = [&](const std::string& page) { helpPages.push_back(page); };
    EXPECT_FALSE(port.unlockPortAccess(888));
    // Measured on the test host's clock; the wait may overrun the limit, but by less than a
    // second.
    EXPECT_GE(host.now(), CameraPortController::claimLimitMs);
    EXPECT_LT(host.now(), CameraPortController::claimLimitMs + 1000);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Couldn't access /dev/parport0 device driver"});
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"claim: the port is in use by another program",
                                        "/dev/parport0 not OK"}));
    EXPECT_EQ(helpPages, std::vector<std::string>{"ports.md"});
    EXPECT_TRUE(port.accessNeedsUnlock(888));
}

TEST_F(ControllerTest, AFaultDuringACaptureIsShownWithoutAMessageBox) {
    settings.cameraPort = 4;
    settings.serialControl = true;
    ASSERT_TRUE(port.openSerialPort(1));
    std::vector<std::string> shown;
    // Returning true means the text has been shown, which suppresses the message box. The fault is
    // still logged, and control still goes off.
    port.reportWithoutWaiting = [&](const std::string& text) {
        shown.push_back(text);
        return true;
    };
    factory.serial("/dev/ttyS0")->failLines = true;
    port.setCameraSerialLines(0x01);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("The camera control port /dev/ttyS0 stopped working"),
              std::string::npos);
    EXPECT_EQ(host.logLines.size(), 1u);
    EXPECT_FALSE(settings.serialControl);

    // When it cannot be shown that way, the message box comes instead.
    ASSERT_TRUE(port.openSerialPort(1));
    // The fault above cleared this flag and closed the port, so both have to be restored before a
    // second fault can be provoked.
    settings.serialControl = true;
    port.reportWithoutWaiting = [](const std::string&) { return false; };
    factory.serial("/dev/ttyS0")->failLines = true;
    port.setCameraSerialLines(0x01);
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST(SerialLines, NoStreamMeansNoEffect) {
    // A missing stream counts as success, so it is not taken for a port that has failed.
    EXPECT_TRUE(setSerialLines(nullptr, 0x03));
}

}  // namespace
}  // namespace nj::ports
