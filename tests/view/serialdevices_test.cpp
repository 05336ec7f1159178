// The device behind each COM number through the view: every dialog that
// chooses a COM port offers the same devices, and a choice made there is
// kept in the settings file at exit and back at the next start.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/settings/settingsfile.h"
#include "app/view/nightjarview.h"
#include "guiding/guidingcommands.h"
#include "ports/longexposurecommands.h"
#include "remote/remotecommands.h"
#include "tests/support/testhost.h"

namespace nj::app {
namespace {

std::string settingsText() {
    std::ifstream in(settings::settingsFilePath());
    return {std::istreambuf_iterator<char>(in), {}};
}

// Answers a COM port dialog by choosing COMn's device from it.
template <class Record>
void chooseThrough(test::TestHost& host, int com, std::string device, common::CommandKey key,
                   CNightjarView& view) {
    host.answerDialog<Record>([&host, com](Record& d) {
        EXPECT_TRUE(static_cast<bool>(d.serialDevices)) << d.caption();
        if (d.serialDevices) d.serialDevices.choose(host, com);
        return false;  // the device stays chosen although the dialog is cancelled
    });
    host.answerDialog<ports::SerialDevicesDialog>([com, device](ports::SerialDevicesDialog& d) {
        d.devices[static_cast<std::size_t>(com - 1)] = device;
        return true;
    });
    view.runCommand(key);
}

TEST(SerialDevicesOfTheView, EveryComDialogChoosesTheDevicesAndTheyOutliveTheRun) {
    test::TestHost host;
    {
        CNightjarView view(host);
        chooseThrough<guiding::GuideSetupDialog>(host, 2, "/dev/serial/by-id/usb-FTDI-port0",
                                                 guiding::guideSetupKey, view);
        chooseThrough<ports::CameraControlPortDialog>(host, 5, "/dev/ttyACM0",
                                                      ports::longExposureSetupKey, view);
        chooseThrough<remote::ExternalPortDialog>(host, 8, "simulator",
                                                  remote::externalSelectPortKey, view);
        EXPECT_EQ(view.cameraPort.devicePaths.serialDevices[1], "/dev/serial/by-id/usb-FTDI-port0");
        EXPECT_EQ(view.cameraPort.devicePaths.serialDevices[4], "/dev/ttyACM0");
        EXPECT_EQ(view.cameraPort.devicePaths.serialDevices[7], "simulator");
    }
    const std::string stored = settingsText();
    EXPECT_NE(stored.find("COMDEV2 text \"/dev/serial/by-id/usb-FTDI-port0\""), std::string::npos)
        << stored;
    EXPECT_NE(stored.find("COMDEV5 text \"/dev/ttyACM0\""), std::string::npos);
    EXPECT_NE(stored.find("COMDEV8 text \"simulator\""), std::string::npos);

    CNightjarView again(host);
    EXPECT_EQ(again.cameraPort.devicePaths.serialDevices[1], "/dev/serial/by-id/usb-FTDI-port0");
    EXPECT_EQ(again.cameraPort.devicePaths.serialDevices[7], "simulator");
}

}  // namespace
}  // namespace nj::app
