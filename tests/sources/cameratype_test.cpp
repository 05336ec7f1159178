// The camera type: chosen by the user, asked at the first start, and the
// driver menus it leaves.
#include "sources/cameratype.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/testhost.h"

namespace nj::sources {
namespace {

TEST(CameraType, SelectAdjustsAndLogsEvenWhenCancelled) {
    struct Case {
        int before;
        bool ok;
        int chosen;
        int after;
        bool adjusted;
    };
    // The adjustment follows the type that results, not the button: cancelling with type 4 still
    // adjusts, while changing from 4 to 2 does not. The dialog writes its choice even when
    // cancelled, so the caller must discard it.
    for (const Case& c : {Case{4, false, 1, 4, true}, Case{1, true, 4, 4, true},
                          Case{4, true, 2, 2, false}, Case{-1, false, 3, -1, false}}) {
        test::TestHost host;
        common::LongExposureSettings le;
        int type = c.before;
        // No case uses -2, so it would remain only if the dialog had not been shown.
        int shown = -2;
        host.answerDialog<CameraTypeDialog>([&](CameraTypeDialog& d) {
            shown = d.cameraType;
            d.cameraType = c.chosen;
            return c.ok;
        });
        selectCameraType(host, host, type, le);
        EXPECT_EQ(shown, c.before);
        EXPECT_EQ(type, c.after);
        // 7 and 15 are the defaults of the fresh settings, and 55 is the value set for type 4.
        EXPECT_EQ(le.quiescentState, c.adjusted ? 55 : 7);
        EXPECT_EQ(le.disabledState, c.adjusted ? 55 : 15);
        // The part before the slash is -1 in all cases, even when another type was set before.
        EXPECT_EQ(host.logLines,
                  (std::vector<std::string>{"Camera selected -1/" + std::to_string(c.after)}));
    }
}

TEST(CameraType, AskedAtStartOnlyWhenNeverChosen) {
    test::TestHost host;
    common::LongExposureSettings le;
    int type = 2;
    EXPECT_FALSE(askCameraTypeAtStart(host, type, le));
    EXPECT_TRUE(host.dialogCaptions.empty());

    type = -1;
    // Cancelling leaves the type at -1, so the question comes up again on the next call.
    host.answerDialog<CameraTypeDialog>([](CameraTypeDialog&) { return false; });
    EXPECT_FALSE(askCameraTypeAtStart(host, type, le));
    EXPECT_EQ(type, -1);

    host.answerDialog<CameraTypeDialog>([](CameraTypeDialog& d) {
        d.cameraType = 4;
        return true;
    });
    EXPECT_TRUE(askCameraTypeAtStart(host, type, le));
    EXPECT_EQ(type, 4);
    EXPECT_EQ(le.quiescentState, 55);
    EXPECT_EQ(CameraTypeDialog::labels[4], "1004 JG USB modification / SAC8");
}

TEST(CameraType, StartupPruning) {
    struct Case {
        int type;
        bool vfw, artemis, cameraMenu;
    };
    // -1 keeps everything because nothing has been chosen yet. Type 5 keeps Artemis alone, and
    // types 0 and 2 lose the camera menu as well as Artemis.
    for (const Case& c :
         {Case{-1, true, true, true}, Case{0, true, false, false}, Case{1, true, false, true},
          Case{2, true, false, false}, Case{3, true, false, true}, Case{4, true, false, true},
          Case{5, false, true, false}}) {
        const StartupMenuPruning p = startupMenuPruning(c.type);
        EXPECT_EQ(p.keepVfwDevices, c.vfw) << c.type;
        EXPECT_EQ(p.keepWdmDevices, c.vfw) << c.type;
        EXPECT_EQ(p.keepTwainDevices, c.vfw) << c.type;
        EXPECT_EQ(p.keepArtemis, c.artemis) << c.type;
        EXPECT_TRUE(p.keepDisconnect);
        EXPECT_EQ(p.keepCameraMenu, c.cameraMenu) << c.type;
        // Long exposure goes off exactly when the camera menu is removed.
        EXPECT_EQ(p.switchOffLongExposure, !c.cameraMenu) << c.type;
    }
}

TEST(CameraType, TheSimulatorConnectsAtStartOnlyWhereTheDriverMenuOffersIt) {
    struct Case {
        int cameraType;
        int driverCount;
        bool connects;
    };
    // Exactly one driver must be present: 0 and 2 both refuse. Type 5 refuses even with one,
    // matching the pruning above, which removes the other driver menus for it.
    for (const Case& c : {Case{-1, 1, true}, Case{0, 1, true}, Case{3, 1, true}, Case{4, 1, true},
                          Case{5, 1, false}, Case{1, 2, false}, Case{0, 0, false}})
        EXPECT_EQ(connectSimulatorAtStart(c.cameraType, c.driverCount), c.connects)
            << "camera type " << c.cameraType << ", " << c.driverCount << " drivers";
}

}  // namespace
}  // namespace nj::sources
