// The serial devices offered for the COM numbers, from a device tree laid out
// as the kernel lays it out, and the "Serial devices" dialog's effect.
#include <gtest/gtest.h>

#include <fstream>

#include "ports/serialdevices.h"
#include "ports/serialdevicesdialog.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::ports {
namespace {

namespace fs = std::filesystem;

// Builds a small copy of the kernel's device tree in a temporary directory, checks the list of
// serial devices made from it, and then drives the dialog with scripted answers. The helpers lay
// out sysfs folders, device nodes and stable-name links below two roots, and the lister is given
// those roots in place of the machine's own. The dialog tests need no tree: they pass a lister of
// their own and look at the stored paths and the host's log afterwards.
class SerialDeviceTree : public testing::Test {
  protected:
    SerialDeviceTree() {
        roots.dev = dir.path() / "dev";
        roots.sys = dir.path() / "sys";
        fs::create_directories(roots.dev / "serial/by-id");
        fs::create_directories(roots.sys / "class/tty");
    }
    void write(const fs::path& file, const std::string& text) {
        // An output stream creates no folders and would fail without a word, so the parent comes
        // first.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text << "\n";
    }
    // A tty whose device is `device` under /sys/devices; with a node in /dev.
    void tty(const std::string& name, const std::string& device, bool node = true) {
        const fs::path target = roots.sys / "devices" / device;
        fs::create_directories(target);
        fs::create_directories(roots.sys / "class/tty" / name);
        fs::create_symlink(target, roots.sys / "class/tty" / name / "device");
        // An ordinary file stands in for the character device, so a test needs no special rights
        // to make a node.
        if (node) write(roots.dev / name, "");
    }
    // A USB adapter: the tty's device is the interface below the USB device.
    void usbTty(const std::string& name, const std::string& usb, const std::string& maker,
                const std::string& product) {
        // For ttyUSB0 on 1-1 the device is 1-1/1-1:1.0/ttyUSB0, so the maker and product files in
        // 1-1 lie two folders above it and have to be looked for upwards.
        tty(name, "pci0000:00/" + usb + "/" + usb + ":1.0/" + name);
        write(roots.sys / "devices/pci0000:00" / usb / "manufacturer", maker);
        write(roots.sys / "devices/pci0000:00" / usb / "product", product);
    }
    void byId(const std::string& name, const std::string& kernel) {
        // The link is relative to its own folder: two steps up from serial/by-id is the dev root,
        // so ../../ttyUSB0 names the node there. The target need not exist, which lets a test
        // leave a dangling link.
        fs::create_symlink("../../" + kernel, roots.dev / "serial/by-id" / name);
    }

    test::TempDir dir;
    SerialDeviceRoots roots;
};

// The adapters are made out of order on purpose. ttyUSB0 and ttyACM0 must appear once each, under
// their stable names only, and ttyUSB2 must come before ttyUSB10, which a plain text sort would
// turn round. The expected paths start with /dev although the nodes lie below the temporary root.
TEST_F(SerialDeviceTree, StableNamesComeFirstThenKernelNamesThenTheSimulator) {
    usbTty("ttyUSB0", "1-1", "FTDI", "FT232R USB UART");
    usbTty("ttyACM0", "1-2", "Arduino (www.arduino.cc)", "Uno");
    usbTty("ttyUSB10", "1-3", "Prolific", "USB-Serial Controller");
    usbTty("ttyUSB2", "1-4", "QinHeng", "CH340");
    byId("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
    byId("usb-Arduino_Uno_7563-if00", "ttyACM0");
    byId("usb-Gone_Adapter-if00-port0", "ttyUSB7");  // unplugged: its node is gone
    tty("ttyS0", "pnp/00:04");                       // a real port on the board
    tty("ttyS1", "platform/serial8250");             // the kernel's placeholders
    tty("ttyS2", "platform/serial8250");
    tty("tty1", "virtual/tty1");
    tty("ttyUSB3", "pci0000:00/1-5/1-5:1.0/ttyUSB3", false);  // no node in /dev

    const std::vector<SerialDevice> found = listSerialDevices(roots);
    std::vector<std::pair<std::string, std::string>> listed;
    for (const SerialDevice& d : found) listed.emplace_back(d.path, d.description);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/dev/serial/by-id/usb-Arduino_Uno_7563-if00", "Arduino (www.arduino.cc) Uno (ttyACM0)"},
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
         "FTDI FT232R USB UART (ttyUSB0)"},
        {"/dev/ttyS0", "serial port (ttyS0)"},
        {"/dev/ttyUSB2", "QinHeng CH340 (ttyUSB2)"},
        {"/dev/ttyUSB10", "Prolific USB-Serial Controller (ttyUSB10)"},
        {"simulator", "the sky simulator's mount"},
    };
    EXPECT_EQ(listed, expected);
}

TEST_F(SerialDeviceTree, AMachineWithoutSerialFoldersStillOffersTheSimulator) {
    // Neither folder is ever created, so the lister has to take a missing root as an empty one and
    // not throw.
    const std::vector<SerialDevice> found = listSerialDevices({dir.path() / "x", dir.path() / "y"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].path, "simulator");
}

TEST(SerialDevicesDialog, ShowsTheDevicesAndStoresTheConfirmedRows) {
    test::TestHost host;
    // The array counts from zero and the COM numbers from one: serialDevices[3] is COM4, while
    // deviceOf and serialDevicePath take the COM number itself.
    PortDevicePaths paths;
    paths.serialDevices[0] = "/dev/ttyUSB0";
    paths.serialDevices[3] = "/dev/ttyACM0";
    const SerialDeviceLister lister = [] {
        return std::vector<SerialDevice>{{"/dev/ttyUSB5", "FTDI (ttyUSB5)"}};
    };
    // The checks inside the answer see the dialog as it was filled, before the edits; the returned
    // true confirms it.
    host.answerDialog<SerialDevicesDialog>([](SerialDevicesDialog& d) {
        EXPECT_EQ(d.firstCom, 3);
        EXPECT_EQ(d.devices[0], "/dev/ttyUSB0");
        EXPECT_EQ(d.deviceOf(2), "/dev/ttyS1");  // nothing chosen: the standard port
        EXPECT_EQ(d.present.size(), 1u);
        d.devices[0] = "/dev/ttyS0";       // the standard port of COM1: stored as no choice
        d.devices[2] = "  /dev/ttyUSB5 ";  // typed with blanks
        return true;
    });
    EXPECT_TRUE(chooseSerialDevices(host, host, paths, 3, lister));
    EXPECT_EQ(paths.serialDevices[0], "");
    EXPECT_EQ(paths.serialDevices[2], "/dev/ttyUSB5");
    EXPECT_EQ(paths.serialDevices[3], "/dev/ttyACM0");
    EXPECT_EQ(*serialDevicePath(3, paths), "/dev/ttyUSB5");
    EXPECT_TRUE(host.logged("COM1 device: /dev/ttyS0"));
    EXPECT_TRUE(host.logged("COM3 device: /dev/ttyUSB5"));
    // Two rows changed, so two lines are logged; the untouched COM4 row adds none.
    EXPECT_EQ(host.logLines.size(), 2u);

    // A false answer cancels the dialog, and the edited COM5 row must then leave the stored paths
    // alone.
    host.answerDialog<SerialDevicesDialog>([](SerialDevicesDialog& d) {
        d.devices[4] = "/dev/ttyUSB9";
        return false;
    });
    EXPECT_FALSE(serialDeviceChoice(paths, host, lister).choose(host, 5));
    EXPECT_EQ(paths.serialDevices[4], "");
}

}  // namespace
}  // namespace nj::ports
