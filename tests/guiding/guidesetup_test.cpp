// "Autoguiding parameters": labels as the controls change, and what
// confirming does to the settings, with the program's messages.
#include "guiding/guidesetup.h"

#include <gtest/gtest.h>

#include "tests/support/testhost.h"

namespace nj::guiding {
namespace {

// Checks guide setup in two ways: plain tests read what a dialog or the port functions derive from
// their values, and tests on this fixture confirm a dialog against stored settings. There a dialog
// is filled from the settings, edited and passed to confirm, which writes the result into settings
// and reports through host. Both objects are new for each test but live through it, so a second
// confirm starts from what the first one left and adds its messages after the earlier ones.
class GuideSetup : public ::testing::Test {
  protected:
    void confirm(const GuideSetupDialog& dialog, int cameraPort = 0, std::uint8_t cameraMask = 0) {
        confirmGuideSetup(dialog, settings, {host, host, cameraPort, cameraMask});
    }
    test::TestHost host;
    GuideSettings settings;
};

TEST(GuideSetupDialog, ButtonsNameTheDirectionAtTheirPlace) {
    GuideSetupDialog d;
    // The index is mirror * 4 + rotation: mirror 1 with rotation 1 gives entry 5, EWSN. Mirroring
    // swaps only E and W, as SNEW becomes SNWE, while two steps of rotation swap both pairs, as
    // SNEW becomes NSWE.
    const std::string expected[8] = {"SNEW", "WESN", "NSWE", "EWNS",
                                     "SNWE", "EWSN", "NSEW", "WENS"};
    for (int mirror = 0; mirror < 2; ++mirror)
        for (int rotation = 0; rotation < 4; ++rotation) {
            d.mirror = mirror;
            d.pressOrientation(rotation);
            const auto labels = d.orientationLabels();
            EXPECT_EQ(std::string(labels.begin(), labels.end()), expected[mirror * 4 + rotation]);
            EXPECT_EQ(d.orientationTitle(), mirror ? "Image:mirror" : "Image:normal");
        }
}

TEST(GuideSetupDialog, LosmandyIsOfferedForParallelPortsAndAcknowledgingSets) {
    GuideSetupDialog d;
    d.portChoice = 2;
    EXPECT_FALSE(d.losmandyShown());
    d.serialFormat = formatK108;
    EXPECT_TRUE(d.losmandyShown());
    d.serialFormat = formatLx200;
    d.portChoice = 7;
    EXPECT_TRUE(d.losmandyShown());
}

TEST(GuideSetupDialog, PortChoicesMapToTheirSettingAndBack) {
    // COM choices are stored as they are, counted from zero, so 5 is Com 6; a parallel choice is
    // stored as its port address, so the way back has to be looked up and is checked separately.
    const struct {
        int choice, value;
        const char* label;
    } cases[] = {{0, 0, "Com 1"},
                 {5, 5, "Com 6"},
                 {6, 888, "LPT1"},
                 {8, 632, "LPT3"},
                 {indiPortChoice, ports::indiGuidePort, "INDI"}};
    for (const auto& c : cases) {
        EXPECT_EQ(guidePortValue(c.choice), c.value) << c.label;
        EXPECT_EQ(guidePortChoice(c.value), c.choice) << c.label;
        EXPECT_STREQ(guidePortLabel(c.choice), c.label);
    }
    GuideSettings indi;
    indi.guideComPort = ports::indiGuidePort;
    EXPECT_TRUE(indi.indi());
    EXPECT_FALSE(indi.parallel());
    EXPECT_EQ(ports::guideComNumber(indi.guideComPort), 0);  // never a COM port
}

TEST_F(GuideSetup, TheIndiPortKeepsItsServerTelescopeAndLosmandy) {
    GuideSetupDialog d = guideSetupDialogFrom(settings);
    d.portChoice = indiPortChoice;
    d.indiServer = "observatory:7625";
    d.indiDevice = "EQMod Mount";
    d.losmandy = true;
    EXPECT_TRUE(d.losmandyShown());
    EXPECT_FALSE(d.parallelPort());
    confirm(d);
    EXPECT_TRUE(settings.indi());
    EXPECT_EQ(settings.indiMountServer, "observatory:7625");
    EXPECT_EQ(settings.indiMountDevice, "EQMod Mount");
    EXPECT_TRUE(settings.losmandy);
    const GuideSetupDialog again = guideSetupDialogFrom(settings);
    EXPECT_EQ(again.portChoice, indiPortChoice);
    EXPECT_EQ(again.indiDevice, "EQMod Mount");
    // Back to a COM port: the INDI choice is kept for the next time.
    d.portChoice = 1;
    confirm(d);
    EXPECT_EQ(settings.guideComPort, 1);
    EXPECT_EQ(settings.indiMountServer, "observatory:7625");
}

TEST(GuideSetupDialog, OpensWithThePinsPlacedAtSevenMinusTheirBit) {
    GuideSettings s;
    EXPECT_EQ(pinTextOf(s), "nsewxxxx");
    // North at bit 0 goes to index 7 and west at bit 7 to index 0; south and east keep bits 6 and
    // 5, and the place west left at index 3 becomes x.
    s.northPin = 0;
    s.westPin = 7;
    EXPECT_EQ(guideSetupDialogFrom(s).pinText, "wsexxxxn");
}

TEST_F(GuideSetup, ParallelPortTakesThePinsAndTheAddress) {
    GuideSetupDialog d = guideSetupDialogFrom(settings);
    d.portChoice = 7;  // LPT2
    // n at index 4 means bit 7 - 4 = 3 and w at index 7 means bit 0, so the four relays fill the
    // low half of the byte, mask 0x0F.
    d.pinText = "xxxxnsew";
    d.activeLow = true;
    d.serialFormat = formatNexStar;
    confirm(d);
    EXPECT_EQ(settings.guideComPort, 956);
    EXPECT_EQ(settings.serialFormat, formatLx200);
    EXPECT_EQ(settings.northPin, 3);
    EXPECT_EQ(settings.westPin, 0);
    EXPECT_EQ(settings.guideMask(), 0x0F);
    // Active low relays rest at level 1, so each guide bit is set and the rest state equals the
    // mask.
    EXPECT_EQ(settings.restState(), 0x0F);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(settings.guideCommands.slot[slotStarUp], "#:Mn#");
    EXPECT_EQ(host.logLines.back(),
              "Autoguide setup: Mir[ ] Rot[0] Min[50] Def[100] Max[250] Imp[0] Low[x] "
              "Pin[xxxxnsew] Ser[0] Los[ ]");
}

TEST_F(GuideSetup, BadPinTextsKeepThePreviousPins) {
    GuideSetupDialog d = guideSetupDialogFrom(settings);
    d.portChoice = 6;
    // All four directions are named, but in four entries instead of eight, so only the count is
    // reported.
    d.pinText = "nsew";
    confirm(d);
    d.pinText = "nxxxxxxx";
    confirm(d);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{
                  "The number of entries in the Parallel port guiding pins allocation is not "
                  "8.\nRepeat setup",
                  "There is no designator 's', for guiding to the south, in your pin "
                  "list.\nRepeat setup",
                  "There is no designator 'e', for guiding to the east, in your pin "
                  "list.\nRepeat setup",
                  "There is no designator 'w', for guiding to the west, in your pin "
                  "list.\nRepeat setup"}));
    EXPECT_EQ(settings.northPin, 7);
    // A bad pin text rejects only the pins; the port chosen in the same dialog is stored all the
    // same.
    EXPECT_EQ(settings.guideComPort, 888);
}

TEST_F(GuideSetup, SharedPortWarnsForEachRelayOnACameraPin) {
    GuideSetupDialog d = guideSetupDialogFrom(settings);
    d.portChoice = 6;
    // Choice 6 is stored as 888, the camera's port here, so both drive the same lines. South on
    // bit 6 and west on bit 4 lie outside 0xA0 and get no warning.
    confirm(d, 888, 0xA0);  // camera drives bits 7 and 5: north and east
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{
                  "The north pin may conflict with a camera control pin.\nCheck your settings",
                  "The east pin may conflict with a camera control pin.\nCheck your settings"}));
}

TEST_F(GuideSetup, ImpulseWarningsKeepTheEnteredValues) {
    GuideSetupDialog d = guideSetupDialogFrom(settings);
    // A minimum of 300 above the default of 100 is inconsistent, and 1200 ms is over one second,
    // so this one confirm gives the first two messages.
    d.minImpulse = 300;
    d.maxImpulse = 1200;
    confirm(d);
    d.impulsesInFrames = true;
    d.minImpulse = 1;
    d.defaultImpulse = 2;
    d.maxImpulse = 25;
    confirm(d);
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{
                  "Warning! The impulse values are inconsistent with each other",
                  "Warning! It may be more efficient to count impulses in frames for guiding "
                  "impulses longer than one second",
                  "Warning! The maximum pulse length seems rather long, measured in frames"}));
    EXPECT_EQ(settings.maxImpulse, 25);
}

TEST_F(GuideSetup, Lx200ClearsLosmandyAndNexStarWaitsForAcknowledgements) {
    GuideSetupDialog d = guideSetupDialogFrom(settings);
    d.losmandy = true;
    confirm(d);
    EXPECT_FALSE(settings.losmandy);
    EXPECT_FALSE(settings.guideCommands.awaitAck);
    // confirm takes the dialog as const, so losmandy is still set in d although the settings lost
    // it; with NexStar it is now stored.
    d.serialFormat = formatNexStar;
    d.rotation = 1;
    confirm(d);
    EXPECT_TRUE(settings.losmandy);
    EXPECT_TRUE(settings.guideCommands.awaitAck);
    EXPECT_EQ(settings.guideCommands.slot[slotStop], "T\\02");
    // One step of rotation moves the commands round: a star gone right is answered with north,
    // where rotation 0 uses west.
    EXPECT_EQ(settings.guideCommands.slot[slotStarRight],
              compassCommand(formatNexStar, Compass::north));
}

}  // namespace
}  // namespace nj::guiding
