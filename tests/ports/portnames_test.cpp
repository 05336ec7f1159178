// Port numbers of the settings and the Linux devices they name.
#include "ports/portnames.h"

#include <gtest/gtest.h>

namespace nj::ports {
namespace {

TEST(PortNames, CameraPortEncoding) {
    struct Case {
        int port;
        bool parallel;
        bool serial;
        int com;
    };
    // Camera ports 4 to 11 are COM1 to COM8, so the COM number is the port minus 3, and parallel
    // addresses begin at 257. The rows sit on both sides of each edge (3 and 4, 11 and 12, 256 and
    // 257); a port that is not serial has COM number 0.
    const Case cases[] = {
        {0, false, false, 0},  {3, false, false, 0},  {4, false, true, 1},
        {11, false, true, 8},  {12, false, false, 0}, {256, false, false, 0},
        {257, true, false, 0}, {888, true, false, 0}, {0x2E8, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(isParallelCameraPort(c.port), c.parallel);
        EXPECT_EQ(isSerialCameraPort(c.port), c.serial);
        EXPECT_EQ(cameraComNumber(c.port), c.com);
    }
    EXPECT_EQ(cameraPortForCom(2), 5);
}

TEST(PortNames, GuidePortEncodingDiffersFromTheCameraPort) {
    // Guide ports count COM ports from 0, so the COM number is the port plus 1: 5 is COM6 here but
    // COM2 as a camera port. A parallel address gives 0.
    EXPECT_EQ(guideComNumber(0), 1);
    EXPECT_EQ(guideComNumber(5), 6);
    EXPECT_EQ(guideComNumber(888), 0);
    EXPECT_TRUE(isParallelGuidePort(888));
    EXPECT_TRUE(sameParallelPort(888, 888));
    EXPECT_FALSE(sameParallelPort(888, 956));
    // Camera port 4 is COM1 while guide port 4 is COM5: never "the same port".
    EXPECT_FALSE(sameParallelPort(4, 4));
}

TEST(PortNames, ParallelAddressesMapToParportDevices) {
    PortDevicePaths paths;
    EXPECT_EQ(parallelDevicePath(888, paths), "/dev/parport0");
    EXPECT_EQ(parallelDevicePath(956, paths), "/dev/parport1");
    EXPECT_EQ(parallelDevicePath(632, paths), "/dev/parport2");
    // An address outside the three usual ones has no device until the settings name one. An entry
    // in the map also replaces the usual device, as 888 shows below.
    EXPECT_EQ(parallelDevicePath(0x2E8, paths), std::nullopt);
    paths.parallelDevices[0x2E8] = "/dev/parport3";
    paths.parallelDevices[888] = "/dev/parport5";
    EXPECT_EQ(parallelDevicePath(0x2E8, paths), "/dev/parport3");
    EXPECT_EQ(parallelDevicePath(888, paths), "/dev/parport5");
}

TEST(PortNames, ComPortsMapToTtySOrTheConfiguredDevice) {
    PortDevicePaths paths;
    EXPECT_EQ(serialDevicePath(1, paths), "/dev/ttyS0");
    EXPECT_EQ(serialDevicePath(8, paths), "/dev/ttyS7");
    // COM numbers run from 1 to 8 and COMn is ttyS(n-1); the numbers just outside that range have
    // no device.
    EXPECT_EQ(serialDevicePath(0, paths), std::nullopt);
    EXPECT_EQ(serialDevicePath(9, paths), std::nullopt);
    // The map's key counts from 0, unlike the COM number: entry 1 is the device of COM2.
    paths.serialDevices[1] = "/dev/ttyUSB0";
    EXPECT_EQ(serialDevicePath(2, paths), "/dev/ttyUSB0");
}

TEST(PortNames, HexAddressText) {
    // Either case, a leading blank and a trailing "h" are accepted. Text without hex digits gives
    // 0, and so does FFFFF, which is larger than a 16-bit port address.
    const std::pair<const char*, int> cases[] = {
        {"3BC", 956},    {"378", 888}, {"3bc", 956}, {" 278", 632},
        {"2E8h", 0x2E8}, {"", 0},      {"xyz", 0},   {"FFFFF", 0},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parseHexAddress(text), value) << text;
}

}  // namespace
}  // namespace nj::ports
