// The SAC8 camera's setup dialog: preselection, OK, Cancel and its log line.
#include <gtest/gtest.h>

#include "ports/fakeports.h"
#include "ports/longexposurecommands.h"
#include "ports/sac8dialog.h"
#include "tests/support/testhost.h"

namespace nj::ports {
namespace {

// Runs the setup command with scripted dialog answers and fake ports, so a test can check the
// settings, the bytes sent to a port and the log line together.
class Sac8SetupTest : public ::testing::Test {
  protected:
    // Members are initialised in the order of their declaration, not of this list. The controller
    // is built from host, settings and factory, and the context from the controller, so those must
    // stay declared above them.
    Sac8SetupTest()
        : port(host, settings, factory),
          context{host, settings, capture, port, common::SourceKind::twain, jgUsbSac8} {}

    // The bytes the fake port of this device received, in order; whatever else was recorded with a
    // write is left out.
    std::vector<std::uint8_t> written(const std::string& device) {
        std::vector<std::uint8_t> out;
        for (const TimedByte& w : factory.parallel(device)->writes) out.push_back(w.value);
        return out;
    }

    test::TestHost host;
    common::LongExposureSettings settings;
    common::CaptureSettings capture;
    FakePortFactory factory;
    CameraPortController port;
    LongExposureContext context;
};

TEST_F(Sac8SetupTest, PreselectsThePortButtonFromTheCameraPort) {
    struct Case {
        int cameraPort;
        int button;
        const char* hex;
    };
    // The three usual addresses select their own button, while other values, 0 included, select
    // the custom one. The address text is padded to four upper-case digits whichever button is
    // chosen: 956 is "03BC".
    const Case cases[] = {{888, lpt1Button, "0378"},
                          {956, lpt2Button, "03BC"},
                          {632, lpt3Button, "0278"},
                          {0x2BC, lptCustomButton, "02BC"},
                          {0, lptCustomButton, "0000"}};
    for (const Case& c : cases) {
        settings.cameraPort = c.cameraPort;
        const Sac8CameraDialog d = Sac8CameraDialog::fromSettings(settings);
        EXPECT_EQ(d.portButton, c.button) << c.cameraPort;
        EXPECT_EQ(d.hexAddress, c.hex) << c.cameraPort;
    }
}

TEST_F(Sac8SetupTest, OkStoresTheOptionsPutsTheCameraAtRestAndLogs) {
    settings.cameraPort = 888;
    // This answer runs when setupLongExposure opens the dialog. Its changes stand for the user's
    // input, and returning true stands for OK.
    host.answerDialog<Sac8CameraDialog>([this](Sac8CameraDialog& d) {
        d.portButton = lpt2Button;
        d.exposureMs = 30000;
        d.ampOff = true;
        d.highResolution = true;
        d.matchFields = true;
        // The answer for the inner dialog has to be in place before editWindowTitle opens it on
        // the next step. It also checks that the dialog starts with the default title.
        host.answerDialog<TwainWindowTitleDialog>([](TwainWindowTitleDialog& t) {
            EXPECT_EQ(t.title, "Hauppauge WinTV USB Pro Capture");
            t.title = "Grabber";
            return true;
        });
        d.editWindowTitle(host);  // "Advanced setting"
        return true;
    });
    setupLongExposure(context);

    EXPECT_EQ(settings.cameraPort, 956);
    EXPECT_TRUE(settings.parallelControl);
    EXPECT_EQ(port.cameraMask, sac8CameraMask);
    // LPT2 is address 956 and therefore /dev/parport1. The one byte sent there is the rest
    // pattern, 55 or binary 00110111.
    EXPECT_EQ(written("/dev/parport1"), std::vector<std::uint8_t>{55});
    EXPECT_EQ(settings.exposureMs, 30000);
    EXPECT_TRUE(settings.sac8AmpOff);
    EXPECT_TRUE(settings.sac8HighResolution);
    EXPECT_FALSE(settings.sac8AlternateInterlace);
    EXPECT_TRUE(settings.sac8MatchFields);
    EXPECT_EQ(settings.twainWindowTitle, "Grabber");
    // Prt counts from 0, so LPT2 is logged as 1.
    EXPECT_EQ(host.logLines.back(),
              "Twain long exposures setup: Prt[1] Exp[30000] Amp[x] HiR[x] Alt[ ] Mat[x] Log[ ] "
              "Tit[Grabber]");
}

TEST_F(Sac8SetupTest, CancelChangesNothingAndStillLogs) {
    settings.cameraPort = 632;
    settings.sac8AlternateInterlace = true;
    // Returning false stands for Cancel.
    host.answerDialog<Sac8CameraDialog>([](Sac8CameraDialog&) { return false; });
    setupLongExposure(context);
    EXPECT_EQ(settings.cameraPort, 632);
    EXPECT_FALSE(settings.parallelControl);
    // After Cancel no port may even be opened, let alone written.
    EXPECT_TRUE(factory.opened.empty());
    EXPECT_EQ(host.logLines,
              std::vector<std::string>{
                  "Twain long exposures setup: Prt[2] Exp[10000] Amp[ ] HiR[ ] Alt[x] Mat[ ] "
                  "Log[ ] Tit[Hauppauge WinTV USB Pro Capture]"});
}

// No access to the port: control stays off and nothing is written; an
// address that names no parallel port falls back to LPT1.
TEST_F(Sac8SetupTest, WithoutPortAccessControlStaysOff) {
    // Control starts switched on, so that finding it off afterwards shows that the setup cleared
    // it.
    settings.parallelControl = true;
    // "zz" is no address and ends at 888, whose device is /dev/parport0, so that is the port that
    // has to refuse the claim.
    factory.parallel("/dev/parport0")->refuseClaim = true;
    host.answerDialog<Sac8CameraDialog>([](Sac8CameraDialog& d) {
        d.portButton = lptCustomButton;
        d.hexAddress = "zz";
        return true;
    });
    setupLongExposure(context);
    EXPECT_EQ(settings.cameraPort, 888);
    EXPECT_FALSE(settings.parallelControl);
    EXPECT_TRUE(written("/dev/parport0").empty());
}

}  // namespace
}  // namespace nj::ports
