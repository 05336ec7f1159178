// The long-exposure commands with scripted dialog answers.
#include "ports/longexposurecommands.h"
#include "ports/sac8dialog.h"

#include <gtest/gtest.h>

#include "ports/fakeports.h"
#include "tests/support/testhost.h"

namespace nj::ports {
namespace {

// The message checks compare whole strings, so these constants must match the command's text
// exactly, including the double spaces between some sentences and the trailing space that joins
// each literal to the next.
constexpr const char* multipleFrames =
    "You have multiple frames per image defined.  It is not usual to capture multiple frames per "
    "image with extended exposures. Check the Capture..Setup dialog.";
constexpr const char* shortExposure =
    "For exposures of less than 1 second, it is preferable to disable extended exposure "
    "operation and to use the electronic shutter options under Video..Source.";
constexpr const char* installation =
    "You need to follow the driver installation instructions before proceeding";

// Drops the times so that a test can compare just the patterns and their order.
std::vector<std::uint8_t> values(const std::vector<TimedByte>& writes) {
    std::vector<std::uint8_t> v;
    for (const TimedByte& w : writes) v.push_back(w.value);
    return v;
}

// The fixture shares one settings object between the port controller and the command context, so a
// test can change settings or capture after construction and the next command sees it. A test
// scripts the dialog answer on the host, runs a command, then reads the outcome from four places:
// settings, the host's messages, its log lines, and the writes or line changes recorded by the
// fake ports. The context's own source and cameraType start as a VfW webcam and are assigned
// directly where another kind is needed.
class CommandsTest : public ::testing::Test {
  protected:
    CommandsTest()
        : port(host, settings, factory),
          context{host, settings, capture, port, common::SourceKind::vfw, webcamLongExposure} {}

    // Port 888 maps to /dev/parport0. The list grows over the whole test, so a second command is
    // checked by the bytes added after those of the first.
    std::vector<std::uint8_t> lpt1() { return values(factory.parallel("/dev/parport0")->writes); }

    // Confirms "Camera control port" after letting edit change it.
    void confirmSetup(std::function<void(CameraControlPortDialog&)> edit) {
        // The answer has to be registered before the command runs, because the dialog is opened
        // and answered inside setupLongExposure. Returning true stands for OK; tests of Cancel
        // script their own answer that returns false.
        host.answerDialog<CameraControlPortDialog>([edit](CameraControlPortDialog& d) {
            edit(d);
            return true;
        });
        setupLongExposure(context);
    }

    // Declaration order matters: port is built from host, settings and factory, and context from
    // port, so each must come after what it uses.
    test::TestHost host;
    common::LongExposureSettings settings;
    common::CaptureSettings capture;
    FakePortFactory factory;
    CameraPortController port;
    LongExposureContext context;
};

TEST_F(CommandsTest, SetupWithScParallelDefaultsSwitchesControlOnAndLogs) {
    confirmSetup([](CameraControlPortDialog& d) { d.restoreScParallelDefaults(); });
    EXPECT_EQ(host.dialogCaptions, std::vector<std::string>{"Camera control port"});
    EXPECT_EQ(settings.cameraPort, 888);
    EXPECT_TRUE(settings.parallelControl);
    EXPECT_FALSE(settings.serialControl);
    // One write is expected, the quiescent pattern 00000111, which is 7.
    EXPECT_EQ(lpt1(), std::vector<std::uint8_t>{7});
    // The mask covers every pin that a state in the log line below can raise: 0111 | 0000 | 0111 |
    // 1111 | 0100 = 1111, or 0x0F.
    EXPECT_EQ(port.cameraMask, 0x0F);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{
                  "/dev/parport0 OK",
                  "Long exposures setup: Est[00000111] Ist[00000000] Qst[00000111] "
                  "Dst[00001111] Fst[00000100] Cam[0] Log[ ] Max[16000] Stp[4] Sgl[1] "
                  "Exp[10000] Pos[10] Fin[10]"}));
}

// Confirming with these patterns stores the port and the states but keeps parallelControl off,
// both times. The rest-state write in the second confirmation therefore does not depend on control
// being on, only on access having been granted earlier.
TEST_F(CommandsTest, JgUsbDefaultsOnLpt1LeaveControlOff) {
    confirmSetup([](CameraControlPortDialog& d) { d.restoreJgUsbParallelDefaults(); });
    EXPECT_EQ(settings.cameraPort, 888);
    EXPECT_FALSE(settings.parallelControl);
    EXPECT_EQ(settings.quiescentState, 0x37);
    EXPECT_EQ(settings.integrationState, 0);
    // Access was unlocked in this confirmation, so nothing is written yet.
    EXPECT_TRUE(lpt1().empty());
    // The JG USB patterns do not ask for the short-exposure advice.
    EXPECT_TRUE(host.messages.empty());

    // Confirmed again with access already granted: the rest state is written.
    confirmSetup([](CameraControlPortDialog& d) { d.restoreJgUsbParallelDefaults(); });
    EXPECT_FALSE(settings.parallelControl);
    EXPECT_EQ(lpt1(), std::vector<std::uint8_t>{0x37});
}

// COM ports are stored as 4 for COM1 up to 11 for COM8, so the second COM button gives 5 and opens
// /dev/ttyS1. In a serial pattern bit 0 is DTR and bit 1 is RTS: quiescent 01 raises DTR and drops
// RTS.
TEST_F(CommandsTest, ComPortOpensTheSerialPortAndSetsItsLines) {
    port.cameraState = 0;
    confirmSetup([](CameraControlPortDialog& d) {
        d.restoreScSerialDefaults();
        d.choosePort(com1Button + 1);
    });
    EXPECT_EQ(settings.cameraPort, 5);
    EXPECT_TRUE(settings.serialControl);
    EXPECT_FALSE(settings.parallelControl);
    EXPECT_EQ(settings.quiescentState, 1);
    EXPECT_EQ(settings.disabledState, 3);
    // The record is kept in a variable because the later change to a parallel port is checked on
    // this same serial port, through its closed flag.
    auto log = factory.serial("/dev/ttyS1");
    EXPECT_EQ(log->lines, (std::vector<LineChange>{{0, 'D', true}, {0, 'R', false}}));
    EXPECT_NE(host.logLines.back().find("Qst[01] "), std::string::npos);
    EXPECT_NE(host.logLines.back().find("Cam[5] "), std::string::npos);

    // Moving the camera to a parallel port lets go of the serial port.
    confirmSetup([](CameraControlPortDialog& d) { d.restoreScParallelDefaults(); });
    EXPECT_TRUE(log->closed);
    EXPECT_FALSE(settings.serialControl);
}

// A port that cannot be opened and a line that cannot be set end differently. Here the open itself
// fails: the user gets a message and serialControl stays on although no port is open. In the next
// test the open succeeds, setting the lines fails, and control ends up off.
TEST_F(CommandsTest, SerialOpenFailureStillMarksSerialControlOn) {
    factory.failSerialOpen("/dev/ttyS0", SerialOpenError::openFailed);
    confirmSetup([](CameraControlPortDialog& d) { d.restoreScSerialDefaults(); });
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Error opening port - check Setup comms port"});
    EXPECT_TRUE(settings.serialControl);
    EXPECT_FALSE(port.serialPortOpen());
}

// Setup and enable reach the serial port by different routes, and both must give up control and
// close the port when the first attempt to set its lines fails.
TEST_F(CommandsTest, ALineFailureWhileSettingUpLeavesSerialControlOff) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"setup",
         [this] { confirmSetup([](CameraControlPortDialog& d) { d.restoreScSerialDefaults(); }); }},
        {"enable",
         [this] {
             settings.cameraPort = 4;
             enableLongExposure(context);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must start with no open port, control off and a fresh fake, since the case
        // before it leaves the port failed.
        port.releasePorts();
        settings.serialControl = false;
        factory.serial("/dev/ttyS0")->closed = false;
        factory.serial("/dev/ttyS0")->failLines = true;
        c.run();
        EXPECT_FALSE(settings.serialControl);
        EXPECT_FALSE(port.serialPortOpen());
        EXPECT_TRUE(host.logged("Camera port /dev/ttyS0 failed: lines: Input/output error"));
    }
}

// The chosen port number is stored even though access was refused; only control stays off, so a
// later enable can try the same port again.
TEST_F(CommandsTest, UnlockFailureLeavesControlOff) {
    factory.parallel("/dev/parport0")->refuseClaim = true;
    confirmSetup([](CameraControlPortDialog& d) { d.restoreScParallelDefaults(); });
    EXPECT_FALSE(settings.parallelControl);
    EXPECT_EQ(settings.cameraPort, 888);
    EXPECT_EQ(host.messages,
              std::vector<std::string>{"Couldn't access /dev/parport0 device driver"});
    EXPECT_TRUE(host.logged("/dev/parport0 not OK"));
}

// 500 ms is under the one-second limit and three frames are more than one, so both pieces of
// advice are due, in this order.
TEST_F(CommandsTest, ShortExposureAdviceComesAfterTheSettingsAreStoredThenMultipleFrames) {
    capture.framesPerImage = 3;
    confirmSetup([](CameraControlPortDialog& d) {
        d.restoreScParallelDefaults();
        d.exposureMs = 500;
        d.finaleMs = 10;
    });
    EXPECT_EQ(host.messages, (std::vector<std::string>{shortExposure, multipleFrames}));
    EXPECT_EQ(settings.exposureMs, 500);
    // The log line follows the advice.
    EXPECT_NE(host.logLines.back().find("Exp[500] Pos[10] Fin[10]"), std::string::npos);
}

TEST_F(CommandsTest, CustomAddressIsReadAsHexadecimal) {
    // The address needs a device path before the dialog is confirmed, since opening the port goes
    // through this map.
    port.devicePaths.parallelDevices[0x2E8] = "/dev/parport7";
    confirmSetup([](CameraControlPortDialog& d) {
        d.restoreScParallelDefaults();
        d.choosePort(lptCustomButton);
        // The text is read in base 16 without a prefix: 2E8 is 2*256 + 14*16 + 8 = 744. Read as
        // decimal it would not be a valid number.
        d.customAddress = "2E8";
    });
    EXPECT_EQ(settings.cameraPort, 0x2E8);
    EXPECT_TRUE(settings.parallelControl);
    EXPECT_EQ(values(factory.parallel("/dev/parport7")->writes), std::vector<std::uint8_t>{7});
}

// Confirming the dialog untouched must not open anything: "0000" reads back as 0, which means no
// port.
TEST_F(CommandsTest, AnAddressThatIsNoParallelPortMeansNoPort) {
    settings.cameraPort = 0;  // the dialog shows "LPT ->" with "0000"
    confirmSetup([](CameraControlPortDialog& d) {
        EXPECT_EQ(d.portButton, lptCustomButton);
        EXPECT_EQ(d.customAddress, "0000");
    });
    EXPECT_EQ(settings.cameraPort, 0);
    EXPECT_FALSE(settings.parallelControl);
    EXPECT_TRUE(factory.opened.empty());
}

// The stored number alone selects the button: 888, 956 and 632 are LPT1 to LPT3, 4 to 11 are COM1
// to COM8, and other values, even 200, fall to the custom button. The pattern width follows the
// kind of port, so quiescent 7 shows as 00000111 on a parallel port and as its two low bits, 11,
// on a serial one.
TEST_F(CommandsTest, DialogPreselectsFromTheCameraPort) {
    struct Case {
        int port;
        int button;
        const char* heading;
        const char* quiescent;
    };
    const Case cases[] = {
        {888, lpt1Button, "Parallel port pins 98765432", "00000111"},
        {956, lpt2Button, "Parallel port pins 98765432", "00000111"},
        {632, lpt3Button, "Parallel port pins 98765432", "00000111"},
        {4, com1Button, "Serial port pins RTS DTR", "11"},
        {11, com8Button, "Serial port pins RTS DTR", "11"},
        {0x2E8, lptCustomButton, "Parallel port pins 98765432", "00000111"},
        {200, lptCustomButton, "Parallel port pins 98765432", "00000111"},
    };
    for (const Case& c : cases) {
        settings.cameraPort = c.port;
        const CameraControlPortDialog d = CameraControlPortDialog::fromSettings(settings);
        EXPECT_EQ(d.portButton, c.button) << c.port;
        EXPECT_EQ(d.heading, c.heading) << c.port;
        EXPECT_EQ(d.quiescent, c.quiescent) << c.port;
    }
    settings.cameraPort = 0x2E8;
    // The custom address is padded to four hexadecimal digits.
    EXPECT_EQ(CameraControlPortDialog::fromSettings(settings).customAddress, "02E8");
}

// Changing to a COM button keeps the two low bits of each pattern, and changing back pads with
// zeros, so the upper bits are lost for good. The disabled pattern 00001111 becomes 11 and then
// 00000011.
TEST_F(CommandsTest, SwitchingButtonsConvertsThePatterns) {
    CameraControlPortDialog d = CameraControlPortDialog::fromSettings(settings);
    d.choosePort(com1Button + 1);
    EXPECT_EQ(d.post, "11");
    EXPECT_EQ(d.heading, "Serial port pins RTS DTR");
    d.choosePort(lpt1Button);
    EXPECT_EQ(d.post, "00000011");
    EXPECT_EQ(d.disabled, "00000011");
    EXPECT_EQ(d.heading, "Parallel port pins 98765432");
}

// Ticking the box opens a second dialog at once, through the host passed in. Accepting it copies
// the maximum into the exposure time as well, so 8000 appears in both places.
TEST_F(CommandsTest, LogExposureBoxRunsItsDialogAndTakesTheMaximum) {
    CameraControlPortDialog d = CameraControlPortDialog::fromSettings(settings);
    host.answerDialog<LogExposureDialog>([](LogExposureDialog& log) {
        EXPECT_EQ(log.maximumMs, 16000);
        EXPECT_EQ(log.steps, 4);
        EXPECT_EQ(log.minimumMs(), 2000);
        log.maximumMs = 8000;
        log.steps = 3;
        log.proportional = 0;
        return true;
    });
    d.setLogExposures(true, host);
    EXPECT_TRUE(d.logExposures);
    EXPECT_EQ(d.exposureMs, 8000);
    EXPECT_EQ(d.logSteps, 3);
    EXPECT_EQ(d.logProportional, 0);

    host.answerDialog<LogExposureDialog>([](LogExposureDialog& log) {
        log.maximumMs = 1;
        return false;
    });
    d.setLogExposures(true, host);
    EXPECT_EQ(d.logMaxMs, 8000);  // cancelled: nothing taken
    EXPECT_EQ(host.dialogCaptions.back(), "Log exposure setup");
}

// Each step halves the exposure, so the minimum is the maximum divided by 2^(steps - 1), rounded
// down. 16000 with 4 steps gives 16000 / 8 = 2000, 1000 with 10 steps gives 1000 / 512 = 1, and
// 300000 with 10 steps gives 585. One step leaves the maximum itself.
TEST_F(CommandsTest, MinimumLogExposure) {
    const std::tuple<int, int, int> cases[] = {
        {16000, 4, 2000}, {16000, 1, 16000}, {1000, 10, 1}, {300000, 10, 585}};
    for (const auto& [maximum, steps, minimum] : cases) {
        LogExposureDialog d;
        d.maximumMs = maximum;
        d.steps = steps;
        EXPECT_EQ(d.minimumMs(), minimum);
    }
}

// Edits live in the dialog object until it is accepted, so the serial defaults chosen here vanish
// on Cancel. The advice about multiple frames comes anyway, while the setup log line is written
// only after OK.
TEST_F(CommandsTest, CancelChangesNothingButStillChecksFrames) {
    capture.framesPerImage = 2;
    settings.parallelControl = true;
    const common::LongExposureSettings before = settings;
    host.answerDialog<CameraControlPortDialog>([](CameraControlPortDialog& d) {
        d.restoreScSerialDefaults();
        return false;
    });
    setupLongExposure(context);
    EXPECT_EQ(settings.cameraPort, before.cameraPort);
    EXPECT_EQ(settings.quiescentState, before.quiescentState);
    EXPECT_EQ(host.messages, std::vector<std::string>{multipleFrames});
    EXPECT_TRUE(host.logLines.empty());
}

// Only the SAC8 dialog has a scripted answer, as a TWAIN source takes this path instead of the
// camera control port dialog.
TEST_F(CommandsTest, TwainSourceRunsTheSac8Setup) {
    context.source = common::SourceKind::twain;
    host.answerDialog<Sac8CameraDialog>([](Sac8CameraDialog&) { return false; });
    setupLongExposure(context);
    EXPECT_EQ(host.dialogCaptions, std::vector<std::string>{"1004-JG-USB camera setup"});
}

// Enabling gains access first, then writes the quiescent pattern 7; disabling writes the disabled
// pattern 15 and leaves it as the controller's cameraState. No dialog is involved, but the
// multiple-frames advice is given here too.
TEST_F(CommandsTest, EnableAndDisableOnAParallelPort) {
    settings.cameraPort = 888;
    capture.framesPerImage = 2;
    enableLongExposure(context);
    EXPECT_TRUE(settings.parallelControl);
    EXPECT_EQ(lpt1(), std::vector<std::uint8_t>{7});
    EXPECT_EQ(host.messages, std::vector<std::string>{multipleFrames});
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"/dev/parport0 OK", "Long exposures enabled"}));

    disableLongExposure(context);
    EXPECT_FALSE(settings.parallelControl);
    EXPECT_EQ(lpt1(), (std::vector<std::uint8_t>{7, 15}));
    EXPECT_EQ(port.cameraState, 15);
    EXPECT_EQ(host.logLines.back(), "Long exposures disabled");
}

TEST_F(CommandsTest, EnableWithoutAccessLeavesControlOff) {
    settings.cameraPort = 888;
    factory.parallel("/dev/parport0")->refuseClaim = true;
    enableLongExposure(context);
    EXPECT_FALSE(settings.parallelControl);
    // The log line records that the command ran, not that control was gained; parallelControl
    // tells the outcome.
    EXPECT_EQ(host.logLines.back(), "Long exposures enabled");
}

// Each pattern sets DTR and then RTS even when the level does not change, so two patterns leave
// four entries.
TEST_F(CommandsTest, EnableAndDisableOnASerialPort) {
    settings.cameraPort = 4;
    enableLongExposure(context);  // opens the port, which a restart left closed
    EXPECT_TRUE(settings.serialControl);
    auto log = factory.serial("/dev/ttyS0");
    disableLongExposure(context);
    EXPECT_FALSE(settings.serialControl);
    // quiescent 7 then disabled 15: DTR and RTS on both times
    EXPECT_EQ(log->lines, (std::vector<LineChange>{
                              {0, 'D', true}, {0, 'R', true}, {0, 'D', true}, {0, 'R', true}}));
}

// Enable is available once a port is set, except for a SAC8 camera on a source other than TWAIN,
// and is checked while either kind of control is on. Disable needs only a port and is checked
// while both controls are off, so with port 0 it is greyed but still checked. Port setup is
// unavailable for the two plain camera types, and long-exposure setup is available in every row.
TEST_F(CommandsTest, MenuUpdateRules) {
    struct Case {
        int port;
        bool parallel, serial;
        std::optional<common::SourceKind> source;
        int cameraType;
        CommandUpdate enable, disable, setupPort;
    };
    using K = common::SourceKind;
    const Case cases[] = {
        {0, false, false, K::vfw, webcamLongExposure, {false, false}, {false, true}, {true, false}},
        {888, false, false, K::vfw, webcamLongExposure, {true, false}, {true, true}, {true, false}},
        {888, true, false, K::vfw, webcamLongExposure, {true, true}, {true, false}, {true, false}},
        {4,
         false,
         true,
         K::wdm,
         videoDeviceLongExposure,
         {true, true},
         {true, false},
         {true, false}},
        {888, false, false, K::vfw, jgUsbSac8, {false, false}, {true, true}, {true, false}},
        {888, false, false, K::twain, jgUsbSac8, {true, false}, {true, true}, {true, false}},
        {888, false, false, std::nullopt, webcamPlain, {true, false}, {true, true}, {false, false}},
        {888, false, false, K::vfw, videoDevicePlain, {true, false}, {true, true}, {false, false}},
        {888, false, false, K::artemis, artemisCamera, {true, false}, {true, true}, {true, false}},
    };
    for (const Case& c : cases) {
        settings.cameraPort = c.port;
        settings.parallelControl = c.parallel;
        settings.serialControl = c.serial;
        context.source = c.source;
        context.cameraType = c.cameraType;
        const CommandUpdate e = enableLongExposureUpdate(context);
        const CommandUpdate d = disableLongExposureUpdate(context);
        const CommandUpdate p = setupPortUpdate(context);
        SCOPED_TRACE(testing::Message() << "port " << c.port << " type " << c.cameraType);
        EXPECT_EQ(e.enabled, c.enable.enabled);
        EXPECT_EQ(e.checked, c.enable.checked);
        EXPECT_EQ(d.enabled, c.disable.enabled);
        EXPECT_EQ(d.checked, c.disable.checked);
        EXPECT_EQ(p.enabled, c.setupPort.enabled);
        EXPECT_TRUE(setupLongExposureUpdate(context).enabled);
    }
}

// The button outranks the address box: LPT3 gives 632 although the box still says 378. Only the
// custom button reads the text, where 3BC is 3*256 + 11*16 + 12 = 956.
TEST_F(CommandsTest, SetupPortDefinesAPortWhenNoneIsSet) {
    struct Case {
        int button;
        const char* hex;
        int port;
        const char* device;
    };
    const Case cases[] = {
        {lpt1Button, "378", 888, "/dev/parport0"},
        {lpt3Button, "378", 632, "/dev/parport2"},
        {lptCustomButton, "3BC", 956, "/dev/parport1"},
    };
    for (const Case& c : cases) {
        // The dialog appears only while no port is set, so the port from the previous case has to
        // be cleared.
        settings.cameraPort = 0;
        host.logLines.clear();
        host.answerDialog<ParallelPortInitDialog>([&](ParallelPortInitDialog& d) {
            EXPECT_EQ(d.hexAddress, "378");
            EXPECT_EQ(d.portButton, lpt1Button);
            d.portButton = c.button;
            d.hexAddress = c.hex;
            return true;
        });
        setupPortCommand(context);
        EXPECT_EQ(settings.cameraPort, c.port);
        EXPECT_EQ(values(factory.parallel(c.device)->writes).back(), 7);
        EXPECT_EQ(host.logLines.back(), "Parallel port defined and initialised");
    }
    EXPECT_TRUE(host.messages.empty());
}

// With no port set, Cancel still logs the "defined" line but stores nothing. With port 956 set no
// dialog opens, and the initialised line is logged before access is tried, so it precedes "not
// OK". The driver's own error comes first, then the installation advice.
TEST_F(CommandsTest, SetupPortLogsAfterCancelAndReportsMissingAccess) {
    host.answerDialog<ParallelPortInitDialog>([](ParallelPortInitDialog&) { return false; });
    setupPortCommand(context);
    EXPECT_EQ(settings.cameraPort, 0);
    EXPECT_EQ(host.logLines, std::vector<std::string>{"Parallel port defined and initialised"});

    settings.cameraPort = 956;
    factory.parallel("/dev/parport1")->refuseClaim = true;
    host.logLines.clear();
    setupPortCommand(context);
    EXPECT_EQ(host.messages, (std::vector<std::string>{
                                 "Couldn't access /dev/parport1 device driver", installation}));
    EXPECT_EQ(host.logLines,
              (std::vector<std::string>{"Parallel port initialised", "/dev/parport1 not OK"}));
}

// Two line changes, one for DTR and one for RTS, mean a single pattern was set. The log line keeps
// its parallel wording for a COM port.
TEST_F(CommandsTest, SetupPortOnASerialCameraPortSetsItsLines) {
    settings.cameraPort = 4;
    ASSERT_TRUE(port.openSerialPort(1));
    setupPortCommand(context);
    EXPECT_EQ(factory.serial("/dev/ttyS0")->lines.size(), 2u);
    EXPECT_EQ(host.logLines.back(), "Parallel port initialised");
}

// With a VfW source the ordinary rest pattern 7 goes out first and the SAC8 rest state 0x37
// follows, so the camera ends on the SAC8 pattern.
TEST_F(CommandsTest, SetupPortPutsTheSac8CameraAtRest) {
    settings.cameraPort = 888;
    context.cameraType = jgUsbSac8;
    setupPortCommand(context);
    EXPECT_EQ(lpt1(), (std::vector<std::uint8_t>{7, 0x37}));

    // Without a VfW or WDM source only the SAC8 rest state is written.
    context.source = common::SourceKind::twain;
    host.logLines.clear();
    setupPortCommand(context);
    EXPECT_EQ(lpt1(), (std::vector<std::uint8_t>{7, 0x37, 0x37}));
    EXPECT_TRUE(host.logLines.empty());
}

// A warning needs the same parallel port and at least one shared pin. With camera mask 0x0F, guide
// mask 0xF0 gives 0x0F & 0xF0 = 0 and no warning, while 0x18 gives 0x08, one shared pin. Equal
// numbers are not enough in the last row, since 4 is a COM port on both sides.
TEST_F(CommandsTest, StartUpConflictCheck) {
    const char* conflict =
        "There may be a conflict in the use of the parallel port pins between autoguiding and "
        "camera control.\nCheck the respective setups";
    struct Case {
        int cameraPort, guidePort;
        std::uint8_t guideMask;
        bool warned;
    };
    const Case cases[] = {
        {888, 888, 0xF0, false},  // camera mask 0x0F
        {888, 888, 0x18, true},
        {888, 956, 0x18, false},
        {4, 4, 0xFF, false},  // COM1 and COM5, no parallel pins at all
    };
    for (const Case& c : cases) {
        host.messages.clear();
        settings.cameraPort = c.cameraPort;
        port.guide.guidePort = c.guidePort;
        port.guide.guideMask = c.guideMask;
        port.recomputeCameraMask();
        checkPortConflict(context);
        EXPECT_EQ(host.messages,
                  c.warned ? std::vector<std::string>{conflict} : std::vector<std::string>{})
            << c.cameraPort << " " << c.guidePort;
    }
}

}  // namespace
}  // namespace nj::ports
