// The raw video formats of a GStreamer device's caps, and the choice of one.
#include "sources/gststreamformats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/devicetests.h"

namespace nj::sources {
namespace {

// Flattens each format to text such as "YUY2 640 x 480 30 fps". One vector comparison then checks
// content, count and order together, and a mismatch prints in readable form.
std::vector<std::string> labels(const std::vector<StreamFormat>& formats) {
    std::vector<std::string> out;
    for (const StreamFormat& f : formats)
        out.push_back(f.pixelFormat + " " + f.sizeLabel() + " " + f.rateLabel());
    return out;
}

class StreamFormatsTest : public ::testing::Test {
  protected:
    // Runs once before the first test of each suite built on this fixture. The derived choice
    // tests inherit it and so share the same registry.
    static void SetUpTestSuite() { test::useSharedGstreamerRegistry(); }
};

// The expected lists fix the order as well as the content: pixel format varies slowest, then size,
// then rate. Two pixel formats, one size and two rates make 2 x 1 x 2 = 4 entries, and the rate
// 15/2 reads as 7.5 fps.
TEST_F(StreamFormatsTest, CapsBecomeOneFormatPerPixelFormatSizeAndRate) {
    struct Case {
        const char* caps;
        std::vector<std::string> formats;
    };
    // In the range case 320 x 240 and 352 x 288 fit both ranges, while 640 x 480 fits the width
    // but fails on 480 > 300. Rates from a range come fastest first. A missing rate and a rate of
    // 0/1 both end up as "Any".
    const Case cases[] = {
        {"video/x-raw,format=YUY2,width=640,height=480,framerate=30/1", {"YUY2 640 x 480 30 fps"}},
        {"video/x-raw,format={YUY2,GRAY8},width=640,height=480,framerate={30/1,15/2}",
         {"YUY2 640 x 480 30 fps", "YUY2 640 x 480 7.5 fps", "GRAY8 640 x 480 30 fps",
          "GRAY8 640 x 480 7.5 fps"}},
        // Ranges offer the usual sizes and rates inside them.
        {"video/x-raw,format=BGR,width=[300,700],height=[200,300],framerate=[12/1,30/1]",
         {"BGR 320 x 240 30 fps", "BGR 320 x 240 25 fps", "BGR 320 x 240 15 fps",
          "BGR 352 x 288 30 fps", "BGR 352 x 288 25 fps", "BGR 352 x 288 15 fps"}},
        {"video/x-raw,format=GRAY8,width=162,height=120", {"GRAY8 162 x 120 Any"}},
        {"video/x-raw,format=GRAY8,width=162,height=120,framerate=0/1", {"GRAY8 162 x 120 Any"}},
        // Only raw video in plain memory can be converted by the capture.
        {"image/jpeg,width=640,height=480,framerate=30/1; "
         "video/x-raw(memory:DMABuf),format=NV12,width=640,height=480; "
         "video/x-bayer,format=rggb,width=640,height=480; "
         "video/x-raw,format=NV12,width=800,height=600,framerate=5/1",
         {"NV12 800 x 600 5 fps"}},
        {"this is not caps", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caps);
        EXPECT_EQ(labels(streamFormatsOf(c.caps)), c.formats);
    }
}

// Goes from a format to caps text and back. The round trip has to yield one entry equal to the
// start, otherwise a stored choice could open the device in another format.
TEST_F(StreamFormatsTest, TheCapsOfAFormatAskForExactlyIt) {
    const StreamFormat f{"YUY2", 640, 480, 15, 2};
    EXPECT_EQ(f.caps(), "video/x-raw,format=YUY2,width=640,height=480,framerate=15/2");
    EXPECT_EQ(labels(streamFormatsOf(f.caps())), labels({f}));
    // A rate of 0/0 stands for any rate, so the caps leave the framerate field out instead of
    // asking for a rate of zero.
    const StreamFormat anyRate{"GRAY8", 162, 120, 0, 0};
    EXPECT_EQ(anyRate.caps(), "video/x-raw,format=GRAY8,width=162,height=120");
}

// The tests name the expected results by index into this list, so changing its order changes what
// they expect.
class StreamFormatChoiceTest : public StreamFormatsTest {
  protected:
    // GRAY8 only at the small size, and faster there.
    const std::vector<StreamFormat> device{{"YUY2", 640, 480, 30, 1},
                                           {"YUY2", 640, 480, 15, 1},
                                           {"YUY2", 320, 240, 30, 1},
                                           {"GRAY8", 320, 240, 60, 1}};

    // Looks up the value behind a label, so the tests need not know how a menu numbers its
    // entries. Labels must match exactly.
    static std::int64_t entry(const DeviceControl& control, const std::string& label) {
        for (const ControlMenuItem& item : control.menuItems)
            if (item.label == label) return item.value;
        // An ASSERT macro cannot be used in a function that returns a value, so this records the
        // failure and goes on to return -1, a value that set() refuses for the rate control.
        ADD_FAILURE() << control.name << " has no " << label;
        return -1;
    }
};

// Each menu merges duplicates: YUY2 occurs three times in the device list and 30 fps twice, yet
// both appear once. The rates are sorted, since 60 fps leads although the device lists it last.
TEST_F(StreamFormatChoiceTest, MenusListEveryValueAndStartAtTheCurrentFormat) {
    const StreamFormatChoice choice(device, {"YUY2", 320, 240, 30, 1});
    const std::vector<DeviceControl> controls = choice.controls();
    // Stops the test here on a wrong count, because the loop below indexes controls 0 to 2.
    ASSERT_EQ(controls.size(), 3u);
    struct Menu {
        const char* name;
        std::vector<std::string> entries;
        const char* current;
    };
    const Menu menus[] = {{"Frame size", {"640 x 480", "320 x 240"}, "320 x 240"},
                          {"Pixel format", {"YUY2", "GRAY8"}, "YUY2"},
                          {"Frame rate", {"60 fps", "30 fps", "15 fps"}, "30 fps"}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(menus[i].name);
        EXPECT_EQ(controls[i].name, menus[i].name);
        EXPECT_EQ(controls[i].type, ControlType::menu);
        std::vector<std::string> entries;
        for (const ControlMenuItem& item : controls[i].menuItems) entries.push_back(item.label);
        EXPECT_EQ(entries, menus[i].entries);
        EXPECT_EQ(controls[i].value, entry(controls[i], menus[i].current));
    }
    // A format the device no longer has starts at its nearest.
    EXPECT_EQ(StreamFormatChoice(device, {"YUY2", 640, 480, 25, 1}).selected(), device[0]);
    // An empty format matches nothing, and the choice falls back to the first entry of the device.
    EXPECT_EQ(StreamFormatChoice(device, {}).selected(), device[0]);
}

// The value just chosen wins and the other two give way. After GRAY8 at 320 x 240 and 60 fps,
// asking for 640 x 480 leaves only YUY2 at 30 or 15 fps, and 30 is nearer to 60, which gives
// device[0].
TEST_F(StreamFormatChoiceTest, AValueTheOthersDoNotAllowIsKeptAndTheOthersFollow) {
    struct Step {
        std::uint32_t control;
        const char* label;
        StreamFormat selected;
    };
    // From YUY2 640 x 480 30 fps, one choice after the other.
    const Step steps[] = {
        {StreamFormatChoice::rateControl, "15 fps", device[1]},
        {StreamFormatChoice::formatControl, "GRAY8", device[3]},  // only at 320 x 240
        {StreamFormatChoice::sizeControl, "640 x 480", device[0]},
        {StreamFormatChoice::rateControl, "60 fps", device[3]},
        {StreamFormatChoice::formatControl, "YUY2", device[2]},  // keeps the size
    };
    // One object lives through all the steps, so each starts from the result of the one before.
    // Reordering the steps changes the expected formats.
    StreamFormatChoice choice(device, device[0]);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // Control numbers start at 1 and follow the order of controls(), hence the minus one. The
        // menu is fetched anew for each step because the last choice may have changed it.
        const DeviceControl control = choice.controls().at(step.control - 1);
        ASSERT_TRUE(choice.set(step.control, entry(control, step.label)));
        EXPECT_EQ(choice.selected(), step.selected);
    }
    // A value outside the menu, a negative one and an unknown control number are refused, and the
    // choice of the last step stays in force.
    EXPECT_FALSE(choice.set(StreamFormatChoice::sizeControl, 2));
    EXPECT_FALSE(choice.set(StreamFormatChoice::rateControl, -1));
    EXPECT_FALSE(choice.set(7, 0));
    EXPECT_EQ(choice.selected(), device[2]);
}

}  // namespace
}  // namespace nj::sources
