// A V4L2 camera's dialogs: its controls as the source dialog, the format
// dialog restarting the stream, and the display and compression dialogs.
#include <errno.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "imagefiles/dibframe.h"
#include "sources/avifilereader.h"
#include "sources/driverlist.h"
#include "sources/simulatorsource.h"
#include "sources/v4l2fakeio.h"
#include "tests/sources/v4l2sourcetest.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

// --------------------------------------------------------------- controls

std::vector<FakeV4l2Control> webcamControls() {
    // The numbers run minimum, maximum, step, default, current value, flags: Brightness goes from
    // 0 to 255 in steps of 1, has the default 128 and now stands at 100. Several tests rely on
    // these values, so changing one here changes what they must expect.
    return {
        {V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0, 0, 0, {}},
        {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", 0, 255, 1, 128, 100, 0, {}},
        {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 100, 10, 0, 20, 0, {}},
        {V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0, 1, 1, 1, 1, 0, {}},
        {V4L2_CID_POWER_LINE_FREQUENCY,
         V4L2_CTRL_TYPE_MENU,
         "Power Line Frequency",
         0,
         2,
         1,
         1,
         1,
         0,
         {"Disabled", "", "60 Hz"}},
        {V4L2_CID_HUE,
         V4L2_CTRL_TYPE_INTEGER,
         "Hue",
         -180,
         180,
         1,
         0,
         0,
         V4L2_CTRL_FLAG_DISABLED,
         {}},
        {V4L2_CID_EXPOSURE,
         V4L2_CTRL_TYPE_INTEGER,
         "Exposure",
         1,
         5000,
         1,
         100,
         300,
         V4L2_CTRL_FLAG_READ_ONLY,
         {}},
    };
}

TEST_F(V4l2SourceTest, SourceDialogShowsTheControlsAsData) {
    // The device is tried with and without an answer to the extended control query. The source
    // must fall back to the plain one and show the same controls either way.
    for (bool extended : {true, false}) {
        FakeV4l2Io caseIo;
        FakeV4l2Device& d = caseIo.addDevice(camPath, {yuyv({{2, 1}})});
        d.controls = webcamControls();
        d.answersExtendedQuery = extended;
        V4l2Source source(caseIo, host, host, host, camPath, "cam");
        ASSERT_TRUE(source.connect(0));
        EXPECT_TRUE(source.capabilities().hasSourceDialog);

        std::vector<DeviceControl> shown;
        // The answer is registered before the dialog is shown and runs inside showSourceDialog().
        // The controls are copied out for the checks below, and returning false stands for Cancel.
        host.answerDialog<V4l2SourceDialog>([&](V4l2SourceDialog& dialog) {
            shown = dialog.controls;
            return false;
        });
        // True although the user cancels: the result says that the dialog was shown, not that it
        // was accepted.
        EXPECT_TRUE(source.showSourceDialog());
        // Of the seven controls, the class heading and the disabled Hue go, which leaves five.
        // Exposure is read-only but still shown.
        ASSERT_EQ(shown.size(), 5u) << "class and disabled controls are left out";
        const auto named = [&](const std::string& name) {
            const auto it = std::find_if(shown.begin(), shown.end(),
                                         [&](const DeviceControl& c) { return c.name == name; });
            // A missing name gives a default control, so the expectations fail with a message
            // instead of reading past the end of the list.
            return it == shown.end() ? DeviceControl{} : *it;
        };
        const DeviceControl brightness = named("Brightness");
        EXPECT_EQ(brightness.type, ControlType::integer);
        EXPECT_EQ(brightness.maximum, 255);
        EXPECT_EQ(brightness.defaultValue, 128);
        EXPECT_EQ(brightness.value, 100);
        EXPECT_EQ(named("Gain").step, 10);
        EXPECT_EQ(named("Gain, Automatic").type, ControlType::boolean);
        const DeviceControl power = named("Power Line Frequency");
        EXPECT_EQ(power.type, ControlType::menu);
        ASSERT_EQ(power.menuItems.size(), 2u) << "gaps in a menu are skipped";
        // An item keeps the device's menu index as its value, so the second item shown has the
        // value 2, not its list position 1. Writing the position back would choose the wrong
        // entry.
        EXPECT_EQ(power.menuItems[1].value, 2);
        EXPECT_EQ(power.menuItems[1].label, "60 Hz");
        EXPECT_TRUE(named("Exposure").readOnly);
        EXPECT_TRUE(d.controlWrites.empty()) << "cancel applies nothing";
    }
}

TEST_F(V4l2SourceTest, SourceDialogAppliesChangedValuesWithinRange) {
    FakeV4l2Device& d = camera({yuyv({{2, 1}})});
    d.controls = webcamControls();
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    host.answerDialog<V4l2SourceDialog>([](V4l2SourceDialog& dialog) {
        for (DeviceControl& c : dialog.controls) {
            if (c.name == "Brightness") c.value = 300;  // above the range
            if (c.name == "Gain") c.value = 47;         // off the step of 10
            if (c.name == "Power Line Frequency") c.value = 2;
            if (c.name == "Exposure") c.value = 10;  // read-only
        }
        return true;
    });
    EXPECT_TRUE(source.showSourceDialog());
    // 300 is brought down to the maximum of 255, and 47 drops to 40, the step below it, not to the
    // nearer 50. Exposure is read-only and the automatic gain did not change, so neither is
    // written.
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected{
        {V4L2_CID_BRIGHTNESS, 255}, {V4L2_CID_GAIN, 40}, {V4L2_CID_POWER_LINE_FREQUENCY, 2}};
    EXPECT_EQ(d.controlWrites, expected);
}

TEST_F(V4l2SourceTest, WithoutControlsThereIsNoSourceDialog) {
    camera({yuyv({{2, 1}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    EXPECT_FALSE(source.capabilities().hasSourceDialog);
    EXPECT_FALSE(source.showSourceDialog());
    // No caption means that the host was never asked to open a dialog, so the false result is a
    // refusal and not a cancel.
    EXPECT_TRUE(host.dialogCaptions.empty());
}

// ---------------------------------------------------------- other dialogs

TEST_F(V4l2SourceTest, FormatDialogRestartsTheStreamInTheNewFormat) {
    // The device starts at its first size, 1280 x 960. H.264 cannot be read here, so only YUYV may
    // reach the dialog.
    FakeV4l2Device& d =
        camera({yuyv({{1280, 960}, {640, 480}}), {V4L2_PIX_FMT_H264, "H.264", {{1920, 1080}}, {}}});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    std::size_t offered = 0;
    host.answerDialog<V4l2FormatDialog>([&](V4l2FormatDialog& dialog) {
        offered = dialog.formats.size();
        EXPECT_EQ(dialog.width, 1280);
        // The second size is the 640 x 480 chosen below. The interval set there, {1, 15}, is one
        // fifteenth of a second per frame.
        EXPECT_EQ(dialog.formats[0].sizes[1].intervals.size(), 2u);
        dialog.width = 640;
        dialog.height = 480;
        dialog.interval = {1, 15};
        return true;
    });
    // connect() has already set a format and started the stream; without clearing, those calls
    // would be found first and spoil the order check.
    d.calls.clear();
    EXPECT_TRUE(source.showFormatDialog());
    EXPECT_EQ(offered, 1u) << "only formats we can read";
    EXPECT_EQ(source.frameSize().width, 640);
    EXPECT_EQ(source.frameSize().height, 480);
    EXPECT_EQ(source.frameInterval(), (FrameInterval{1, 15}));
    EXPECT_TRUE(d.streaming);
    // Position of the first call with this name; a name that is not in the list gives the list's
    // length.
    const auto at = [&](const char* name) {
        return std::find(d.calls.begin(), d.calls.end(), name) - d.calls.begin();
    };
    // A V4L2 driver refuses a new format with EBUSY while its buffers are in use, so the stream
    // must stop before the format is set and start again only after it.
    EXPECT_LT(at("STREAMOFF"), at("S_FMT"));
    EXPECT_LT(at("S_FMT"), at("STREAMON"));
}

TEST_F(V4l2SourceTest, DisplayAndCompressionDialogsKeepTheirSettings) {
    camera({yuyv({{2, 1}})});
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));
    host.answerDialog<V4l2DisplayDialog>([](V4l2DisplayDialog& dialog) {
        // 250 ms is the interval before anything is set. The 0 given back is raised to 1 ms, the
        // lowest value kept.
        EXPECT_EQ(dialog.previewIntervalMs, 250);
        dialog.previewIntervalMs = 0;  // out of range
        return true;
    });
    EXPECT_TRUE(source.showDisplayDialog());
    EXPECT_EQ(source.previewIntervalMs(), 1);

    host.answerDialog<V4l2CompressionDialog>([](V4l2CompressionDialog& dialog) {
        dialog.format = RecordingFormat::grey8;
        return true;
    });
    EXPECT_TRUE(source.showCompressionDialog());
    EXPECT_EQ(source.recordingFormat(), RecordingFormat::grey8);
}

// ------------------------------------------------------------ source dialog

TEST_F(V4l2SourceTest, SourceDialogShowsEachChangeAtOnceAndReportsRefusals) {
    FakeV4l2Device& d = camera({yuyv({{4, 2}})});
    constexpr std::uint32_t autoExposure = V4L2_CID_EXPOSURE_AUTO;
    constexpr std::uint32_t exposure = V4L2_CID_EXPOSURE_ABSOLUTE;
    // The menu stands at 3, aperture priority, which is also its default. The items are indexed by
    // value, so manual mode is entry 1.
    FakeV4l2Control automatic{autoExposure,
                              V4L2_CTRL_TYPE_MENU,
                              "Auto Exposure",
                              0,
                              3,
                              1,
                              3,
                              3,
                              0,
                              {"", "Manual Mode", "", "Aperture Priority Mode"}};
    // Exposure counts only in manual mode (menu entry 1).
    FakeV4l2Control manual{exposure, V4L2_CTRL_TYPE_INTEGER, "Exposure", 1,    5000, 1, 156, 156, 0,
                           {},       autoExposure,           1,          false};
    // The order counts: the checks below use index 0 for auto exposure and 1 for exposure, in the
    // device's list and in the dialog's.
    d.controls = {automatic, manual};
    V4l2Source source = makeSource();
    ASSERT_TRUE(source.connect(0));

    host.answerDialog<V4l2SourceDialog>([&](V4l2SourceDialog& dialog) -> bool {
        // Auto exposure is at 3 and not at 1, so the exposure control starts out inactive.
        EXPECT_TRUE(dialog.controls[1].inactive);
        // ASSERT_TRUE cannot be used in a function that returns a value, so the check is written
        // out. Calling an empty function would throw.
        if (!dialog.applyControl) {
            ADD_FAILURE() << "the dialog cannot apply changes";
            return false;
        }
        // Applying one control returns the whole list as it now stands, because a change to one
        // can free or lock another.
        std::vector<DeviceControl> now = dialog.applyControl(autoExposure, 1);
        EXPECT_FALSE(now[1].inactive) << "exposure is free once auto exposure is off";
        EXPECT_EQ(now[0].value, 1);
        EXPECT_EQ(d.controls[0].value, 1) << "set at once";
        d.controls[1].busy = true;  // a driver that takes no exposure while streaming
        now = dialog.applyControl(exposure, 3000);
        EXPECT_EQ(now[1].value, 156) << "refused";
        // Accepting hands over the values in dialog.controls, so the dialog must pass on the fresh
        // list. The one it opened with still has auto exposure at 3 and could undo the change to
        // 1.
        dialog.controls = now;
        return true;
    });
    ASSERT_TRUE(source.showSourceDialog());
    // One message for the refused exposure: the accepted change to auto exposure is silent, and
    // closing the dialog must not report the refusal again.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "The camera did not take the value 3000 for \"Exposure\"");

    // Cancel takes the changes back.
    host.answerDialog<V4l2SourceDialog>([&](V4l2SourceDialog& dialog) {
        dialog.applyControl(autoExposure, 3);
        EXPECT_EQ(d.controls[0].value, 3);
        return false;
    });
    ASSERT_TRUE(source.showSourceDialog());
    // Cancel goes back to 1, the value when this second dialog opened, not to the device's default
    // of 3.
    EXPECT_EQ(d.controls[0].value, 1);
}

}  // namespace
}  // namespace nj::sources
