/*
 * Drives runCaptureSetup through a fake host and checks what it stores, says and logs. A test
 * first queues the dialog's answer as a callback, which edits the dialog's fields like a user and
 * returns true to confirm or false to cancel; running the setup then consumes that answer. The
 * fixture owns the settings, image, drift, long exposure and matrix objects, and the context ties
 * them to the code under test, so tests change them beforehand and read results from them
 * afterwards. Where a sub-dialog opens, its answer has to be queued after the setup's and before
 * the run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "capture/capturesetup.h"
#include "capture/capturesetupadvanced.h"
#include "capture/rawmatrix.h"
#include "capture/rawmatrixdialog.h"
#include "tests/support/fakeframesource.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;
using namespace nj::common;

namespace fs = std::filesystem;

// Confirming the setup may change the process's current directory.
class CurrentDirectoryGuard {
  public:
    CurrentDirectoryGuard() : saved_(fs::current_path()) {}
    ~CurrentDirectoryGuard() {
        std::error_code ignored;
        // The error_code overload keeps a failed restore, for example when the saved directory no
        // longer exists, from throwing out of the destructor and ending the whole test program.
        fs::current_path(saved_, ignored);
    }

  private:
    fs::path saved_;
};

class CaptureSetupTest : public testing::Test {
  protected:
    // Tests that assign a fresh CaptureSettings{} lose this prefix and directory and run with the
    // plain defaults instead.
    CaptureSetupTest() {
        settings.fileNamePrefix = "A";
        settings.imageDirectory = temp.dir();
    }

    // Answers "Skyreel setup" after letting edit change it.
    void answerSetup(std::function<void(CaptureSetupDialog&)> edit, bool confirm = true) {
        // The callback runs later, when the setup opens its dialog, so edit and confirm are
        // captured by value; references to these parameters would dangle by then. An empty edit is
        // allowed and leaves the dialog as it was opened.
        host.answerDialog<CaptureSetupDialog>([edit, confirm](CaptureSetupDialog& d) {
            if (edit) edit(d);
            return confirm;
        });
    }
    // Queues one answer and uses it at once. Tests that open a sub-dialog call answerSetup and
    // runCaptureSetup separately, to queue the second answer in between.
    bool runSetup(std::function<void(CaptureSetupDialog&)> edit, bool confirm = true) {
        answerSetup(std::move(edit), confirm);
        return runCaptureSetup(context);
    }

    // Declared first, so the directory is saved before the other members exist and put back after
    // they have been destroyed.
    CurrentDirectoryGuard cwd;
    test::TempDir temp;
    test::TestHost host;
    CaptureSettings settings;
    WorkingImage image;
    LongExposureSettings longExposure;
    DriftSettings drift;
    ColourMatrix rawMatrix{};
    // Counts calls of the context's discardDark callback, the one sign these tests have that the
    // dark was dropped.
    int darkDiscards = 0;
    // Built once per test but sees later changes to the fields above, which is why tests can still
    // set drift or settings before a run. It must stay declared after the objects it is tied to.
    CaptureSetupContext context{.host = host,
                                .settings = settings,
                                .image = image,
                                .longExposure = longExposure,
                                .drift = drift,
                                .rawMatrix = rawMatrix,
                                .discardDark = [this] { ++darkDiscards; }};
};

// ------------------------------------------------------------ checks ---

struct CheckScenario {
    const char* name;
    // Sets up conditions that exist outside the dialog; applied after the loop's reset, so nothing
    // carries over from the previous row.
    std::function<void(LongExposureSettings&, DriftSettings&)> state;
    std::function<void(CaptureSetupDialog&)> edit;
    // The exact messages expected, in order and with repeats; an empty list means that the setup
    // must stay silent.
    std::vector<std::string> messages;
    // This and the two flags below are the values expected in the settings after confirming, not
    // inputs. They show whether a check switched the option off.
    bool saveAvi;
    bool autoAddAligned;
    bool autoAddFixed;
};

// The checks warn and may switch options off, but they don't refuse the confirmation: runSetup has
// to return true for each row.
TEST_F(CaptureSetupTest, ConfirmationMessagesInTheirOrder) {
    const auto none = [](LongExposureSettings&, DriftSettings&) {};
    // The image warning is tested on both sides of its limit: 120 images pass in silence, 121
    // bring the message with the number filled in.
    const CheckScenario scenarios[] = {
        {"plain settings", none, [](CaptureSetupDialog&) {}, {}, false, false, false},
        {"two frames, AVI without FITS",
         none,
         [](CaptureSetupDialog& d) {
             // More than one frame per image rules out AVI, so saveAvi ends up false. The wording
             // depends on saveFits: this row expects the text for no FITS, the next one the text
             // for FITS.
             d.framesPerImage = 2;
             d.saveAvi = true;
             d.saveFits = false;
         },
         {aviOffNoFitsText},
         false,
         false,
         false},
        {"two frames, AVI with FITS",
         none,
         [](CaptureSetupDialog& d) {
             d.framesPerImage = 2;
             d.saveAvi = true;
             d.saveFits = true;
         },
         {aviOffWithFitsText},
         false,
         false,
         false},
        {"one frame, AVI and FITS, monochrome",
         none,
         [](CaptureSetupDialog& d) {
             // With one frame, AVI stays on and both messages are just warnings. The colour row
             // below triggers neither, since it saves no FITS and is not monochrome.
             d.saveAvi = true;
             d.saveFits = true;
         },
         {aviAndFitsText, aviMonochromeText},
         true,
         false,
         false},
        {"one frame, AVI only, colour",
         none,
         [](CaptureSetupDialog& d) {
             d.saveAvi = true;
             d.saveFits = false;
             d.colourImages = true;
         },
         {},
         true,
         false,
         false},
        {"120 images is no warning",
         none,
         [](CaptureSetupDialog& d) { d.totalImages = 120; },
         {},
         false,
         false,
         false},
        {"121 images with FITS",
         none,
         [](CaptureSetupDialog& d) { d.totalImages = 121; },
         {"Warning. Your current settings will capture 121 image files"},
         false,
         false,
         false},
        {"121 images without FITS",
         none,
         [](CaptureSetupDialog& d) {
             // Over the limit, yet silent: the warning is about image files, and none are written
             // with FITS saving off.
             d.totalImages = 121;
             d.saveFits = false;
         },
         {},
         false,
         false,
         false},
        {"multiple frames with long exposures",
         [](LongExposureSettings& le, DriftSettings&) { le.parallelControl = true; },
         [](CaptureSetupDialog& d) { d.framesPerImage = 3; },
         {longExposureFramesText},
         false,
         false,
         false},
        {"one frame with long exposures",
         [](LongExposureSettings& le, DriftSettings&) { le.serialControl = true; },
         [](CaptureSetupDialog&) {},
         {},
         false,
         false,
         false},
        {"drift mode resets both auto-adds",
         [](LongExposureSettings&, DriftSettings& drift) { drift.enabled = true; },
         [](CaptureSetupDialog& d) {
             // The same text is expected twice because each auto-add that drift mode resets
             // reports itself separately.
             d.autoAddAligned = true;
             d.autoAddFixed = true;
         },
         {driftAutoAddText, driftAutoAddText},
         false,
         false,
         false},
        {"auto-add kept without drift",
         none,
         [](CaptureSetupDialog& d) {
             d.autoAddAligned = true;
             d.autoAddFixed = true;
         },
         {},
         false,
         true,
         true},
        {"every check at once",
         [](LongExposureSettings& le, DriftSettings& drift) {
             // Fixes the relative order: long exposure, AVI, image count, drift. Just one auto-add
             // is set, so the drift text comes once, and AVI is already off, so the AVI-and-FITS
             // warning does not appear. The count is 200 although each image has two frames, as it
             // counts images and not frames.
             le.serialControl = true;
             drift.enabled = true;
         },
         [](CaptureSetupDialog& d) {
             d.framesPerImage = 2;
             d.saveAvi = true;
             d.totalImages = 200;
             d.autoAddFixed = true;
         },
         {longExposureFramesText, aviOffWithFitsText,
          "Warning. Your current settings will capture 200 image files", driftAutoAddText},
         false,
         false,
         false},
    };
    for (const CheckScenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // The host lives through the whole loop and collects messages, so without this a row would
        // also see those of earlier rows. The image is not reset, so a row starts with whatever
        // the previous one left in it.
        host.messages.clear();
        settings = CaptureSettings{};
        longExposure = LongExposureSettings{};
        drift = DriftSettings{};
        s.state(longExposure, drift);
        EXPECT_TRUE(runSetup(s.edit));
        EXPECT_EQ(host.messages, s.messages);
        EXPECT_EQ(settings.saveAvi, s.saveAvi);
        EXPECT_EQ(settings.autoAddAligned, s.autoAddAligned);
        EXPECT_EQ(settings.autoAddFixed, s.autoAddFixed);
    }
}

TEST_F(CaptureSetupTest, ConfirmedValuesAreStored) {
    EXPECT_TRUE(runSetup([](CaptureSetupDialog& d) {
        d.framesPerImage = 4;
        d.totalImages = 7;
        d.timeLapseMs = 5000;
        d.displayDuringCapture = false;
        d.rawColour = true;
        d.autoContrastMode = AutoContrastMode::last;
        d.blackPercent = 2.5;
        d.whitePercent = 99.5;
        d.focusAid = true;
    }));
    EXPECT_EQ(settings.framesPerImage, 4);
    EXPECT_EQ(settings.totalImages, 7);
    EXPECT_EQ(settings.timeLapseMs, 5000);
    EXPECT_FALSE(settings.displayDuringCapture);
    EXPECT_TRUE(settings.rawColour);
    EXPECT_EQ(settings.autoContrastMode, AutoContrastMode::last);
    // The dialog works in percent and the settings in fractions: 2.5 becomes 0.025 and 99.5
    // becomes 0.995.
    EXPECT_DOUBLE_EQ(settings.blackFraction, 0.025);
    EXPECT_DOUBLE_EQ(settings.whiteFraction, 0.995);
    // Turning the focus aid on allocates one value for every two pixels of image width.
    EXPECT_EQ(image.focus.values.size(), static_cast<std::size_t>(image.imageWidth / 2));

    // A non-zero index makes the reset visible: turning the focus aid off must empty the values
    // and also return the index to 0, or it would point past the end of the empty buffer.
    image.focus.writeIndex = 5;
    EXPECT_TRUE(runSetup([](CaptureSetupDialog& d) { d.focusAid = false; }));
    EXPECT_TRUE(image.focus.values.empty());
    EXPECT_EQ(image.focus.writeIndex, 0u);
}

// Bad numbers are moved to the nearest limit and the setup still succeeds: 0 frames become 1, 5000
// images become 1200 and a time lapse of -3 becomes 0.
TEST_F(CaptureSetupTest, OutOfRangeNumbersAreBroughtIntoRange) {
    EXPECT_TRUE(runSetup([](CaptureSetupDialog& d) {
        d.framesPerImage = 0;
        d.totalImages = 5000;
        d.timeLapseMs = -3;
    }));
    EXPECT_EQ(settings.framesPerImage, 1);
    EXPECT_EQ(settings.totalImages, 1200);
    EXPECT_EQ(settings.timeLapseMs, 0);
}

// ------------------------------------------------------ file numbers ---

TEST_F(CaptureSetupTest, NewSubjectRestartsTheFileNumbers) {
    // Confirming the unchanged subject "A" keeps file number 7, while changing to "B" starts again
    // at 0.
    const struct {
        const char* subject;
        int fileNumber;
    } cases[] = {{"A", 7}, {"B", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        // Restored for each row, because the previous confirmation has stored its own subject and
        // number.
        settings.fileNamePrefix = "A";
        settings.fileNumber = 7;
        const std::string subject = c.subject;
        EXPECT_TRUE(runSetup([subject](CaptureSetupDialog& d) { d.subjectId = subject; }));
        EXPECT_EQ(settings.fileNamePrefix, subject);
        EXPECT_EQ(settings.fileNumber, c.fileNumber);
    }
}

TEST_F(CaptureSetupTest, CancelStoresNothing) {
    settings.fileNumber = 7;
    // A copy taken before the run, so the comparison doesn't depend on what the default frame
    // count is.
    const CaptureSettings before = settings;
    EXPECT_FALSE(runSetup(
        [](CaptureSetupDialog& d) {
            d.subjectId = "B";
            d.framesPerImage = 9;
            d.colourImages = true;
        },
        false));
    EXPECT_EQ(settings.fileNamePrefix, "A");
    EXPECT_EQ(settings.fileNumber, 7);
    EXPECT_EQ(settings.framesPerImage, before.framesPerImage);
    EXPECT_FALSE(image.colourImages);
    // The edit changes both colour and frames, either of which discards the dark when confirmed,
    // so a count of 0 shows that cancelling skips that step.
    EXPECT_EQ(darkDiscards, 0);
    EXPECT_TRUE(host.messages.empty());
}

// -------------------------------------------------------------- dark ---

TEST_F(CaptureSetupTest, ColourOrFramesChangeDiscardsTheDark) {
    const struct {
        const char* name;
        std::function<void(CaptureSetupDialog&)> edit;
        bool discarded;
    } cases[] = {
        {"colour on", [](CaptureSetupDialog& d) { d.colourImages = true; }, true},
        {"frames per image", [](CaptureSetupDialog& d) { d.framesPerImage = 2; }, true},
        {"other settings",
         [](CaptureSetupDialog& d) {
             d.totalImages = 3;
             d.subjectId = "C";
             d.saveFits = false;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings = CaptureSettings{};
        // Puts the image back to monochrome and valid, so that switching colour on is a real
        // change in its row and a cleared imageValid can be noticed.
        image.colourImages = false;
        image.meta.imageValid = true;
        darkDiscards = 0;
        EXPECT_TRUE(runSetup(c.edit));
        EXPECT_EQ(darkDiscards, c.discarded ? 1 : 0);
        EXPECT_EQ(image.meta.imageValid, !c.discarded);
    }
}

// ------------------------------------------------------ summary line ---

TEST_F(CaptureSetupTest, SummaryLineOnConfirm) {
    // The port is not edited in the dialog; the summary takes it from the long exposure settings
    // and shows it as Com[888].
    longExposure.cameraPort = 888;
    EXPECT_TRUE(runSetup([this](CaptureSetupDialog& d) {
        d.autoAddFixed = true;
        d.rawColour = true;
        d.colourImages = true;
        d.blackPercent = 2.5;
        d.captureMethod = CaptureMethod::aviFile;
        d.framesPerImage = 4;
        d.totalImages = 7;
        d.timeLapseMs = 5000;
        d.autoContrastMode = AutoContrastMode::all;
        d.subjectId = "M42-";
        d.imageDirectory = temp.dir();
    }));
    // Stops the test here if no line was logged, since the next check indexes the first one.
    ASSERT_EQ(host.logLines.size(), 1u);
    // Percentages are padded to six characters with three decimals, hence the space in "[ 2.500]".
    // Cap and Con show the enum values as numbers, and the three S16 entries hold the 16, 24 and
    // 32 bit mask texts in that order.
    EXPECT_EQ(host.logLines[0],
              "Capture setup :Adc[ ] Adf[x] AVI[ ] Dis[x] Foc[ ] Raw[x] Sav[x] Col[x] Wde[ ] "
              "Blk[ 2.500] Whi[99.900] Cap[2] Com[888] Frm[4] Img[7] Tml[5000] Con[2] "
              "S16[0rrrrrgggggbbbbb] S16[rrrrrrrrggggggggbbbbbbbb] "
              "S16[00000000rrrrrrrrggggggggbbbbbbbb] Dir[" +
                  temp.dir() + "] Sub[M42-]");
}

TEST_F(CaptureSetupTest, SummaryLineShowsWhatTheChecksTurnedOff) {
    // Drift mode turns off the auto-add and two frames turn off AVI, so the logged line must show
    // both boxes empty although the dialog had them ticked. The summary is therefore written after
    // the checks.
    drift.enabled = true;
    EXPECT_TRUE(runSetup([](CaptureSetupDialog& d) {
        d.framesPerImage = 2;
        d.saveAvi = true;
        d.autoAddAligned = true;
    }));
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_NE(host.logLines[0].find("Adc[ ] Adf[ ] AVI[ ] "), std::string::npos)
        << host.logLines[0];
}

TEST_F(CaptureSetupTest, SummaryLineOnCancelShowsTheDialogAsItStood) {
    // A fixed directory lets the expected line below be one literal string.
    settings.imageDirectory = "/images/";
    EXPECT_FALSE(runSetup(
        [](CaptureSetupDialog& d) {
            // Five frames with AVI would lose the AVI on confirming. The line below still shows
            // AVI[x] with Frm[5], so cancelling logs the raw dialog values without applying the
            // checks.
            d.framesPerImage = 5;
            d.saveAvi = true;
            d.debugWdmCapture = true;
            d.subjectId = "B";
            d.colourMaskText[mask16] = "0bbbbbgggggrrrrr";
        },
        false));
    ASSERT_EQ(host.logLines.size(), 1u);
    EXPECT_EQ(host.logLines[0],
              "Capture setup :Adc[ ] Adf[ ] AVI[x] Dis[x] Foc[ ] Raw[ ] Sav[x] Col[ ] Wde[x] "
              "Blk[10.000] Whi[99.900] Cap[1] Com[0] Frm[5] Img[1] Tml[0] Con[0] "
              "S16[0bbbbbgggggrrrrr] S16[rrrrrrrrggggggggbbbbbbbb] "
              "S16[00000000rrrrrrrrggggggggbbbbbbbb] Dir[/images/] Sub[B]");
    // The edits reached the log but not the stored state: the frame count and the mask text keep
    // their old values.
    EXPECT_EQ(settings.framesPerImage, 1);
    EXPECT_EQ(image.colourMaskText[mask16], "0rrrrrgggggbbbbb");
}

// ------------------------------------------ directory and live video ---

TEST_F(CaptureSetupTest, ImageDirectoryComesFromTheChosenFileName) {
    test::TempDir chosen;
    // The file dialog picks a file, not a directory, so the answer is a path inside the wanted
    // directory and the setup keeps its directory part.
    host.answerOpenFile(std::vector<std::string>{chosen.file("select directory")});
    EXPECT_TRUE(runSetup([this, &chosen](CaptureSetupDialog& d) {
        EXPECT_TRUE(d.chooseImageDirectory(host));
        EXPECT_EQ(d.imageDirectory, chosen.dir());
    }));
    ASSERT_EQ(host.fileDialogs.size(), 1u);
    const host::FileDialogRequest& request = host.fileDialogs[0];
    EXPECT_EQ(request.title, "Choose the directory for image saving");
    EXPECT_EQ(request.filter, "Fits files (*.fts;*.fit)|*.fts;*.fit||");
    EXPECT_EQ(request.defaultExtension, "fts");
    EXPECT_EQ(request.initialName, "select directory");
    EXPECT_EQ(settings.imageDirectory, chosen.dir());
    // Compares the directories themselves and not their spelling, so a symbolic link in the
    // temporary path does not fail the test.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), chosen.path()));

    // Cancelling the file dialog keeps the directory shown.
    host.answerOpenFile(std::nullopt);
    // This second run opens with the directory stored by the first, which is what the cancelled
    // choice must leave in place.
    EXPECT_TRUE(runSetup([&chosen, this](CaptureSetupDialog& d) {
        EXPECT_FALSE(d.chooseImageDirectory(host));
        EXPECT_EQ(d.imageDirectory, chosen.dir());
    }));
}

TEST_F(CaptureSetupTest, LiveVideoIsPausedWhileTheDialogIsOpen) {
    test::FakeFrameSource source(host, host, 8, 8);
    source.connect(0);
    source.liveVideo = sources::LiveVideoMode::overlay;
    // Points at a local of this test, so the context must not be used for another run once the
    // test body has ended.
    context.source = &source;
    context.liveVideo = sources::LiveVideoMode::overlay;
    for (const bool confirm : {true, false}) {
        EXPECT_EQ(runSetup(
                      [&source](CaptureSetupDialog&) {
                          // Checked inside the answer because that is the moment the dialog is
                          // open; afterwards the overlay has to be back, whether the setup was
                          // confirmed or cancelled.
                          EXPECT_EQ(source.liveVideo, sources::LiveVideoMode::none);
                      },
                      confirm),
                  confirm);
        EXPECT_EQ(source.liveVideo, sources::LiveVideoMode::overlay);
    }
}

// ---------------------------------------------------- sub-dialogs ---

// The test host answers dialogs in the order they open: the setup first,
// then the sub-dialog that its button opens.
TEST_F(CaptureSetupTest, AdvancedValuesAreStoredOnlyWithTheSetup) {
    const auto editAdvanced = [this](bool confirmAdvanced) {
        host.answerDialog<AdvancedCaptureDialog>([confirmAdvanced](AdvancedCaptureDialog& a) {
            // Holds in all three rounds, so it also proves that the method confirmed in the first
            // round's sub-dialog was dropped with the cancelled setup and does not reappear in the
            // second.
            EXPECT_EQ(a.captureMethod, CaptureMethod::scratchFile);
            a.captureMethod = CaptureMethod::clipboard;
            a.colourMaskText[mask24] = "bbbbbbbbggggggggrrrrrrrr";
            a.debugWdmCapture = true;
            return confirmAdvanced;
        });
    };

    // Advanced confirmed, setup cancelled: nothing stored.
    answerSetup([this](CaptureSetupDialog& d) { d.openAdvanced(host); }, false);
    editAdvanced(true);
    EXPECT_FALSE(runCaptureSetup(context));
    EXPECT_EQ(settings.captureMethod, CaptureMethod::scratchFile);
    // The leftmost letter of a mask text is the highest bit: in "rrrrrrrrggggggggbbbbbbbb" red
    // fills bits 23 to 16, giving 0xFF0000.
    EXPECT_EQ(image.channelMask[red][mask24], 0xFF0000u);

    // Advanced cancelled, setup confirmed: the old values stay.
    answerSetup([this](CaptureSetupDialog& d) { EXPECT_FALSE(d.openAdvanced(host)); });
    editAdvanced(false);
    EXPECT_TRUE(runCaptureSetup(context));
    EXPECT_EQ(settings.captureMethod, CaptureMethod::scratchFile);
    EXPECT_FALSE(settings.debugWdmCapture);

    // Both confirmed: stored, and the channel masks follow the new text.
    answerSetup([this](CaptureSetupDialog& d) { EXPECT_TRUE(d.openAdvanced(host)); });
    editAdvanced(true);
    EXPECT_TRUE(runCaptureSetup(context));
    EXPECT_EQ(settings.captureMethod, CaptureMethod::clipboard);
    EXPECT_TRUE(settings.debugWdmCapture);
    EXPECT_EQ(image.colourMaskText[mask24], "bbbbbbbbggggggggrrrrrrrr");
    // With the text reversed to blue, green, red, the red letters sit in the lowest eight bits and
    // blue in the highest, so the two masks swap.
    EXPECT_EQ(image.channelMask[red][mask24], 0x0000FFu);
    EXPECT_EQ(image.channelMask[blue][mask24], 0xFF0000u);
    // One pair per round, in opening order, confirms that the sub-dialog was really opened from
    // the setup in each case.
    EXPECT_EQ(host.dialogCaptions,
              (std::vector<std::string>{"Skyreel setup", "Advanced Capture mode settings",
                                        "Skyreel setup", "Advanced Capture mode settings",
                                        "Skyreel setup", "Advanced Capture mode settings"}));
}

TEST(AdvancedCaptureDialogTest, DefaultsRestoreMasksAndMethod) {
    AdvancedCaptureDialog a;
    a.captureMethod = CaptureMethod::aviFile;
    // Placeholder texts that differ from the defaults, so each of the three masks must be
    // overwritten for the checks to pass.
    a.colourMaskText = {"x", "y", "z"};
    a.debugWdmCapture = true;
    a.restoreDefaults();
    EXPECT_EQ(a.captureMethod, CaptureMethod::scratchFile);
    EXPECT_EQ(a.colourMaskText[mask32], "00000000rrrrrrrrggggggggbbbbbbbb");
    EXPECT_EQ(a.colourMaskText[mask24], "rrrrrrrrggggggggbbbbbbbb");
    EXPECT_EQ(a.colourMaskText[mask16], "0rrrrrgggggbbbbb");
    EXPECT_TRUE(a.debugWdmCapture);  // not one of the defaults
}

TEST_F(CaptureSetupTest, RawMatrixIsStoredOnlyWithTheSetup) {
    // Changes two cells in different rows, one of them to a negative number, so a stored matrix
    // differs clearly from the all-zero one the fixture starts with.
    const auto answerMatrix = [this](bool confirm) {
        host.answerDialog<RawMatrixDialog>([confirm](RawMatrixDialog& m) {
            m.cells[red][0] = 1;
            m.cells[blue][4] = -3;
            return confirm;
        });
    };
    // The same three rounds as for the advanced values: matrix confirmed but setup cancelled,
    // matrix cancelled but setup confirmed, then both confirmed. The matrix may change in the last
    // round alone, which shows that the edits wait in the setup dialog until it is confirmed.
    answerSetup([this](CaptureSetupDialog& d) { d.openRawSetup(host); }, false);
    answerMatrix(true);
    EXPECT_FALSE(runCaptureSetup(context));
    EXPECT_EQ(rawMatrix[red][0], 0);

    answerSetup([this](CaptureSetupDialog& d) { EXPECT_FALSE(d.openRawSetup(host)); });
    answerMatrix(false);
    EXPECT_TRUE(runCaptureSetup(context));
    EXPECT_EQ(rawMatrix[red][0], 0);

    answerSetup([this](CaptureSetupDialog& d) { EXPECT_TRUE(d.openRawSetup(host)); });
    answerMatrix(true);
    EXPECT_TRUE(runCaptureSetup(context));
    EXPECT_EQ(rawMatrix[red][0], 1);
    EXPECT_EQ(rawMatrix[blue][4], -3);
}

}  // namespace
}  // namespace nj::capture
