// The ppdev port against a plain file standing in for /dev/parportN: the
// file opens but refuses the port ioctls, as a port without ppdev would.
#include "ports/ppdevport.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <fstream>

#include "ports/cameraportcontroller.h"
#include "ports/portfactory.h"
#include "ports/timelimitedcall.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::ports {
namespace {

TEST(PpdevPort, AFileThatIsNoPortCannotBeClaimedOrWritten) {
    test::TempDir dir;
    const std::string device = dir.file("parport0");
    std::ofstream(device) << "";
    PpdevPort port(device);
    EXPECT_FALSE(port.claim());
    EXPECT_FALSE(port.claimed());
    EXPECT_NE(port.lastError().find(device + ": claim: "), std::string::npos) << port.lastError();
    EXPECT_FALSE(port.writeData(0x07));
    EXPECT_NE(port.lastError().find("not claimed"), std::string::npos);
    std::ifstream in(device, std::ios::binary);
    EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof());  // nothing reached the file
}

TEST(PpdevPort, AMissingDeviceFailsAtTheOpen) {
    PpdevPort port("/dev/nightjar-no-such-parport");
    EXPECT_FALSE(port.claim());
    EXPECT_NE(port.lastError().find(": open: "), std::string::npos);
}

// A claim of a port that another program holds sleeps like a read of an
// empty pipe: until something happens elsewhere.
TEST(TimeLimitedCall, ACallThatWouldSleepForEverEndsAtTheLimit) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    char byte = 0;
    const int result =
        callWithTimeLimit(100, [&] { return static_cast<int>(::read(fds[0], &byte, 1)); });
    const int error = errno;
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, ETIMEDOUT);

    // A call that can finish keeps its own result.
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(callWithTimeLimit(100, [&] { return static_cast<int>(::read(fds[0], &byte, 1)); }),
              1);
    EXPECT_EQ(byte, 'x');
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(PpdevPort, TheControllerReportsTheRefusalOncePerAttempt) {
    test::TempDir dir;
    const std::string device = dir.file("parport0");
    std::ofstream(device) << "";
    test::TestHost host;
    common::LongExposureSettings settings;
    settings.cameraPort = 888;
    settings.parallelControl = true;
    SystemPortFactory factory;
    CameraPortController port(host, settings, factory);
    port.devicePaths.parallelDevices[888] = device;

    // The capture's writes of one exposure: one report, then control is off.
    for (std::uint8_t p : {0, 4, 7, 7}) port.writeCameraPort(p);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Couldn't access " + device + " device driver"});
    EXPECT_EQ(host.logLines, std::vector<std::string>{device + " not OK"});
    EXPECT_FALSE(settings.parallelControl);
}

}  // namespace
}  // namespace nj::ports
