// The capture sequence on virtual time, with a frame source whose frames
// are known and hooks that record what the sequence asks for.
#include "capture/capturesequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "capture/imageops.h"
#include "tests/support/capturetimer.h"
#include "tests/support/fakeframesource.h"
#include "tests/support/tempdir.h"
#include "tests/support/testhost.h"

namespace nj::capture {
namespace {

using namespace nj::imagefiles;
using namespace nj::common;

using test::FakeFrameSource;
using test::TestHost;

// Drives whole capture sequences on a virtual clock and checks what they ask of their
// surroundings. A test changes the settings, starts the sequence and lets the host run until idle;
// timer ticks reach the sequence through a listener, and aborts or second starts come from events
// scheduled on the same clock. The hooks note saves, redraws and port patterns for comparison
// afterwards. A second group of tests lets the hooks hand out saves that run on a real writer
// thread, and the last test uses that writer alone.
struct SavedImage {
    std::string name;  // file name without directory
    // The host's virtual time at the save, so its distance from imageStartClock tells how long the
    // image took.
    std::int64_t clockMs = 0;
    std::int64_t imageStartClock = 0;
    double exposureSeconds = 0;
    // First value of the red plane, which holds the sum of the colours in a mono image; 0 when the
    // plane is empty.
    std::int32_t firstPixel = 0;
};

// Saves synchronously: saveImage() notes the state of the sequence and the image at the moment of
// the call. It follows the three pointers below without a check, so they must be set before a
// capture starts.
class RecordingHooks : public CaptureHooks {
  public:
    explicit RecordingHooks(FakeFrameSource& source) : source_(source) {}
    // Set after construction, since the sequence itself needs the hooks for its own constructor.
    CaptureSequence* sequence = nullptr;
    TestHost* host = nullptr;
    WorkingImage* image = nullptr;
    std::vector<SavedImage> saved;
    std::vector<std::uint8_t> portPatterns;
    std::vector<int> shownHints;
    int captionOnly = 0;
    int framesTaken = 0;
    int finished = 0;
    std::string caption;
    // The file is created even when a failure is answered, so the name of a failed image is taken
    // as well.
    std::optional<SaveFailure> failure;  // what every save answers

    sources::FrameSource* frameSource() override { return &source_; }
    void layoutWindow() override {}
    std::optional<SaveFailure> saveImage(const std::string& path) override {
        std::ofstream(path) << "image";  // so that the name counts as taken
        // Without a slash rfind() gives npos, and adding 1 wraps to 0, which keeps the whole path.
        saved.push_back({path.substr(path.rfind('/') + 1), host->now(), sequence->imageStartClock,
                         image->meta.exposureSeconds,
                         image->planeRed.empty() ? 0 : image->planeRed[0]});
        return failure;
    }
    void showImage(int hint, bool) override { shownHints.push_back(hint); }
    void showCaptionOnly() override { ++captionOnly; }
    void setCaption(const std::string& text) override { caption = text; }
    void writeCameraPort(std::uint8_t pattern) override { portPatterns.push_back(pattern); }
    void frameTaken() override { ++framesTaken; }
    void sequenceFinished() override { ++finished; }

  private:
    FakeFrameSource& source_;
};

// Wires source, hooks and sequence to one host. The order of the members matters: the sequence is
// declared last, so it is built after and destroyed before the objects it was given.
class CaptureSequenceTest : public ::testing::Test {
  protected:
    CaptureSequenceTest()
        : source(host, host, 4, 3),
          hooks(source),
          sequence({host, image, settings, longExposure, drift, matrix, hooks}) {
        // The source is connected and the directory exists before a test begins, so start()
        // succeeds unless the test itself spoils a setting.
        source.connect(0);
        settings.imageDirectory = dir.path().string();
        settings.fileNamePrefix = "m42-";
        settings.fileNumber = 1;
        hooks.sequence = &sequence;
        hooks.host = &host;
        hooks.image = &image;
        host.setTimerListener(&ticks);
        ticks.sequence = &sequence;
    }

    // Starts the sequence and runs virtual time until it has ended.
    void runCapture() {
        // A failed ASSERT leaves only this helper; the checks in the calling test still run.
        ASSERT_TRUE(sequence.start());
        host.runUntilIdle();
    }

    // Finale and post waits are set to zero so that the exposure alone decides how long a frame
    // takes.
    void useLongExposure(int exposureMs) {
        longExposure.parallelControl = true;
        longExposure.exposureMs = exposureMs;
        longExposure.finaleMs = 0;
        longExposure.postMs = 0;
    }

    std::vector<std::string> savedNames() const {
        std::vector<std::string> names;
        for (const SavedImage& s : hooks.saved) names.push_back(s.name);
        return names;
    }

    test::CaptureTimer ticks;

    test::TempDir dir;
    TestHost host;
    WorkingImage image;
    CaptureSettings settings;
    LongExposureSettings longExposure;
    DriftSettings drift;
    ColourMatrix matrix{};
    FakeFrameSource source;
    RecordingHooks hooks;
    CaptureSequence sequence;
};

TEST_F(CaptureSequenceTest, OneImageIsSavedNamedAndLogged) {
    for (CaptureMethod method : {CaptureMethod::clipboard, CaptureMethod::scratchFile}) {
        SCOPED_TRACE(static_cast<int>(method));
        hooks.saved.clear();
        hooks.shownHints.clear();
        host.logLines.clear();
        // The first round leaves m42-001.fit in the directory. Starting at 1 again would move the
        // number on and add a line to the log, which is compared whole below.
        settings.fileNumber = method == CaptureMethod::clipboard ? 1 : 2;
        settings.captureMethod = method;
        runCapture();

        const std::string name = method == CaptureMethod::clipboard ? "m42-001.fit" : "m42-002.fit";
        EXPECT_EQ(savedNames(), std::vector<std::string>{name});
        // Mono frame (B 10, G 20, R 30) sums to 60 per pixel.
        EXPECT_EQ(hooks.saved[0].firstPixel, 60);
        EXPECT_EQ(sequence.statusText, name + " (001)");
        EXPECT_EQ(hooks.caption, sequence.statusText);
        EXPECT_EQ(hooks.shownHints, std::vector<int>{host::redrawFull});
        EXPECT_EQ(host.logLines, (std::vector<std::string>{"Start capture", "End capture"}));
        EXPECT_EQ(host.sounds.back(), "ding.wav");
        EXPECT_TRUE(image.meta.imageValid);
        EXPECT_FALSE(sequence.running());
        EXPECT_EQ(host.waitCursorDepth, 0);
        // The count is not cleared between the rounds, so it is 1 after the first and 2 after the
        // second.
        EXPECT_EQ(hooks.finished, method == CaptureMethod::clipboard ? 1 : 2);
        EXPECT_FALSE(host.timerActive(host::captureTimer));
        // The clipboard has to be empty after a capture, also for the method that takes its frames
        // through it.
        EXPECT_FALSE(host.clipboardBitmapValue.has_value());
    }
}

TEST_F(CaptureSequenceTest, FramesAreSummedAndTitledAndImagesHiddenUntilTheLast) {
    settings.framesPerImage = 3;
    settings.totalImages = 2;
    settings.displayDuringCapture = false;
    settings.saveFits = false;
    runCapture();

    // Three mono frames of 60 each give 180. The sum starts afresh for the second image, or it
    // would be 360.
    EXPECT_EQ(image.planeRed[5], 180);
    EXPECT_EQ(hooks.framesTaken, 6);
    // Of the two images the first only updates the caption and the last is drawn in full.
    EXPECT_EQ(hooks.captionOnly, 1);
    EXPECT_EQ(hooks.shownHints, std::vector<int>{host::redrawFull});
    EXPECT_EQ(sequence.statusText, "(001)");
    for (const char* title : {"Nightjar - capturing frame 1 of 3; image 1 of 2",
                              "Nightjar - capturing frame 3 of 3; image 2 of 2"})
        EXPECT_NE(std::find(host.titles.begin(), host.titles.end(), title), host.titles.end())
            << title;
}

TEST_F(CaptureSequenceTest, TimeLapseStartsImagesOnAFixedGrid) {
    settings.totalImages = 3;
    settings.timeLapseMs = 5000;
    // An exposure of one second fits well into the five-second slot, so no image delays the next.
    useLongExposure(1000);
    runCapture();

    ASSERT_EQ(hooks.saved.size(), 3u);
    // The first tick comes 33 ms after the start; later images keep the grid.
    EXPECT_EQ(hooks.saved[0].imageStartClock, 33);
    // The second image starts at 5000 and not at 5033: the slots count from the start of the
    // sequence, not from the first image, so delays do not add up.
    EXPECT_EQ(hooks.saved[1].imageStartClock, 5000);
    EXPECT_EQ(hooks.saved[2].imageStartClock, 10000);
    for (const SavedImage& s : hooks.saved) {
        EXPECT_GE(s.clockMs - s.imageStartClock, 1000);
        EXPECT_NEAR(s.exposureSeconds, 1.0, 0.05);
    }
}

TEST_F(CaptureSequenceTest, AbortDuringAnExposureStillSavesThePartialImage) {
    settings.totalImages = 2;
    // Set by hand instead of through useLongExposure(), so the finale and post times keep their
    // defaults and their grabs take place.
    longExposure.parallelControl = true;
    longExposure.exposureMs = 60000;
    host.schedule(10000, [&] { sequence.requestAbort(); });
    runCapture();

    ASSERT_EQ(savedNames(), std::vector<std::string>{"m42-001.fit"});
    // The exposure was to last 60 s. A save before 11000 shows that the abort at 10000 cut it
    // short instead of waiting it out.
    EXPECT_LT(hooks.saved[0].clockMs, 11000);
    EXPECT_NE(std::find(host.titles.begin(), host.titles.end(),
                        "Nightjar - extended exposure 59 seconds remaining (image 1 of 2)"),
              host.titles.end());
    EXPECT_NE(std::find(host.titles.begin(), host.titles.end(), "Aborting - please wait"),
              host.titles.end());
    EXPECT_EQ(source.grabTimes.size(), 3u);  // one at start, finale and post grabs
    EXPECT_EQ(hooks.portPatterns, (std::vector<std::uint8_t>{0, 4, 7, 7}));
    // The three grabs belong to one frame, so the frame hook runs once.
    EXPECT_EQ(hooks.framesTaken, 1);
    EXPECT_TRUE(host.logged("End capture"));
    EXPECT_EQ(host.waitCursorDepth, 0);
}

TEST_F(CaptureSequenceTest, AbortDuringATimeLapseWaitEndsTheSequenceAtOnce) {
    settings.totalImages = 3;
    settings.timeLapseMs = 60000;
    host.schedule(10000, [&] { sequence.requestAbort(); });
    runCapture();

    // The first image was taken at once; no image waits for the next slot.
    EXPECT_EQ(savedNames(), std::vector<std::string>{"m42-001.fit"});
    // The next slot would come at 60000; the wait has to notice the abort within 100 ms.
    EXPECT_LT(host.now(), 10100);
    EXPECT_TRUE(host.logged("End capture"));
    EXPECT_EQ(host.waitCursorDepth, 0);
    EXPECT_FALSE(sequence.running());
}

TEST_F(CaptureSequenceTest, TimersKeepRunningDuringTheFinaleAndPostWaits) {
    // With no exposure the time is spent in the two waits, about 6 s together.
    useLongExposure(0);
    longExposure.finaleMs = 3000;
    longExposure.postMs = 3000;
    runCapture();
    // The window's other timers are served while the lines are held.
    const auto ticks = std::count_if(host.timerTicks.begin(), host.timerTicks.end(),
                                     [](auto& t) { return t.second == host::captureTimer; });
    // At a tick each 33 ms one wait of 3 s gives about 90 ticks and both about 180, so more than
    // 100 needs timers that run in both waits.
    EXPECT_GT(ticks, 100);
    EXPECT_EQ(hooks.framesTaken, 1);
}

TEST_F(CaptureSequenceTest, StartWhileRunningIsIgnored) {
    settings.totalImages = 2;
    useLongExposure(2000);
    // Starts as true so that the check also fails if the scheduled event did not run at all.
    bool secondStart = true;
    // 500 ms falls into the first exposure of 2 s, while the sequence is busy with a step.
    host.schedule(500, [&] { secondStart = sequence.start(); });
    runCapture();

    EXPECT_FALSE(secondStart);
    EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(), "Start capture"), 1);
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"m42-001.fit", "m42-002.fit"}));
    EXPECT_EQ(hooks.framesTaken, 2);
    EXPECT_EQ(host.waitCursorDepth, 0);
}

TEST_F(CaptureSequenceTest, AbortWithinAnImageFinishesItWithOneMoreFrame) {
    settings.framesPerImage = 5;
    settings.totalImages = 3;
    useLongExposure(1000);
    // With exposures of one second, 1500 lies within the second frame. That frame and a third
    // complete the image, and the other two of the five are dropped.
    host.schedule(1500, [&] { sequence.requestAbort(); });
    runCapture();

    // The frame under way at the abort and one more finish the image.
    EXPECT_EQ(hooks.framesTaken, 3);
    ASSERT_EQ(savedNames(), std::vector<std::string>{"m42-001.fit"});
    // 3 x 60: the image is the sum of the frames really taken, not scaled up to five.
    EXPECT_EQ(hooks.saved[0].firstPixel, 180);
}

// The longest exposure is 16 s and each of the four steps halves it: 16, 8, 4 and 2 s. The
// shortest runs first and eight times, then 4, 2 and 1 times, so each step collects 16 s of light.
TEST_F(CaptureSequenceTest, LogExposuresRunEightFourTwoOneAsSeparateImages) {
    useLongExposure(0);
    longExposure.logExposures = true;
    longExposure.logSteps = 4;
    longExposure.logMaxMs = 16000;
    longExposure.logProportional = 1;
    settings.totalImages = 1;
    // After 100 ms of the first 2 s exposure 1.9 s remain, which the title shows cut to 1.
    host.schedule(100, [&] {
        EXPECT_EQ(host.lastTitle(),
                  "Nightjar - extended exposure 1 seconds remaining (image 1/1; log step 1/4; exp "
                  "1/8)");
    });
    runCapture();

    std::vector<int> seconds;
    // The cast drops the fraction, so an exposure that ran a few milliseconds over still counts as
    // its whole seconds.
    for (const SavedImage& s : hooks.saved) seconds.push_back(static_cast<int>(s.exposureSeconds));
    EXPECT_EQ(seconds, (std::vector<int>{2, 2, 2, 2, 2, 2, 2, 2, 4, 4, 4, 4, 8, 8, 16}));
    // 8 + 4 + 2 + 1 makes 15 files, although totalImages is 1: the one image stands for the whole
    // series.
    EXPECT_EQ(hooks.saved.back().name, "m42-015.fit");
    EXPECT_EQ(sequence.imagesLeft, 0);
    EXPECT_EQ(hooks.finished, 1);
}

TEST_F(CaptureSequenceTest, ExistingFilesAreNeverReplaced) {
    std::ofstream(dir.file("m42-001.fit")) << "an earlier night's image";
    std::ofstream(dir.file("m42-002.fit")) << "another one";
    runCapture();

    EXPECT_EQ(savedNames(), std::vector<std::string>{"m42-003.fit"});
    EXPECT_TRUE(host.logged("File number moved on from 001 to 003: the files existed already"));
    // Also on the console of an unattended run, next to the progress line.
    EXPECT_EQ(
        host.consoleLines,
        (std::vector<std::string>{"File number moved on from 001 to 003: the files existed already",
                                  "image 1 of 1 saved: m42-003.fit"}));
    // Names alone would not show a file that was overwritten, so the old content is read back too.
    std::ifstream earlier(dir.file("m42-001.fit"));
    std::string text;
    std::getline(earlier, text);
    EXPECT_EQ(text, "an earlier night's image");
    // 003 was used, so the setting points to the next number, past the two files that were
    // skipped.
    EXPECT_EQ(settings.fileNumber, 4);
}

// One progress line per image written; an image that could not be written
// (the writer said why) has none, and an image that is not saved neither.
TEST_F(CaptureSequenceTest, EachSavedImageIsOneProgressLine) {
    settings.totalImages = 3;
    runCapture();
    EXPECT_EQ(host.consoleLines, (std::vector<std::string>{"image 1 of 3 saved: m42-001.fit",
                                                           "image 2 of 3 saved: m42-002.fit",
                                                           "image 3 of 3 saved: m42-003.fit"}));
    host.consoleLines.clear();
    // The flag says that the writer has already told the user about the failure.
    hooks.failure = SaveFailure{"No space left on device", true};
    runCapture();
    // The failure is still set, but no save is asked for any more, so this run covers the image
    // that is not saved.
    settings.saveFits = false;
    runCapture();
    EXPECT_TRUE(host.consoleLines.empty());
}

TEST_F(CaptureSequenceTest, AMissingImageDirectoryRefusesToStart) {
    settings.imageDirectory = dir.file("nowhere");
    // The directory is checked after "Start capture" is logged but before the timer starts, so a
    // refusal leaves nothing to stop.
    EXPECT_FALSE(sequence.start());
    EXPECT_EQ(host.messages,
              std::vector<std::string>{
                  "The designated image directory does not exist.\nThe capture process has been "
                  "aborted.\nChoose another directory in Capture..Setup."});
    EXPECT_EQ(host.logLines, (std::vector<std::string>{"Start capture", "Bad directory"}));
    EXPECT_FALSE(host.timerActive(host::captureTimer));
}

TEST_F(CaptureSequenceTest, ARawCaptureWithTheAllZeroMatrixIsRefused) {
    // Both settings are needed for this case: raw capture, and an image that is to be in colour.
    settings.rawColour = true;
    image.colourImages = true;
    EXPECT_FALSE(sequence.start());
    EXPECT_EQ(host.messages,
              std::vector<std::string>{
                  "The raw colour matrix is all zero: load one of the Bayer matrices first"});
    EXPECT_FALSE(host.timerActive(host::captureTimer));
    EXPECT_TRUE(hooks.saved.empty());

    // One element other than zero is enough. The sequence sees the change because it works on the
    // test's own matrix, and the message count below stays at 1.
    matrix[1][1] = 1;
    runCapture();
    EXPECT_EQ(savedNames(), std::vector<std::string>{"m42-001.fit"});
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(CaptureSequenceTest, DriftMovesLateFramesAlongTheDriftPlanes) {
    source.width = 64;
    source.height = 8;
    // A black background leaves the spot as the only bright pixel, so the largest value in the
    // plane is its position.
    source.red = source.green = source.blue = 0;
    source.spotX = 1;
    source.spotY = 2;
    drift.enabled = true;
    // Three minutes at rate 10 shift the frame by 30 columns: the spot moves from column 1 to 31
    // and stays in row 2.
    drift.rateX = 10;
    useLongExposure(180000);  // the frame is taken three minutes into its image
    settings.saveFits = false;
    runCapture();

    // The drift planes were 74 wide; the image keeps its 64 columns of them.
    ASSERT_EQ(image.planeRed.size(), 64u * 8u);
    const auto brightest = std::max_element(image.planeRed.begin(), image.planeRed.end());
    const long index = brightest - image.planeRed.begin();
    // White is 255 in each colour, and the mono plane holds their sum, 3 x 255.
    EXPECT_EQ(*brightest, 765);
    EXPECT_EQ(index % 64, 31);
    EXPECT_EQ(index / 64, 2);
    EXPECT_TRUE(image.driftRed.empty());
}

TEST_F(CaptureSequenceTest, SavingToAviWithDriftFallsBackToFits) {
    settings.saveAvi = true;
    settings.saveFits = false;
    drift.enabled = true;
    runCapture();

    EXPECT_EQ(host.messages.front(),
              "Saving a drift image to an AVI file is not supported.\nThe image will be saved to "
              "FITS files instead.\nAVI saving has been turned off.");
    // The sequence changes the caller's settings, so AVI saving stays off after the capture as
    // well.
    EXPECT_FALSE(settings.saveAvi);
    EXPECT_EQ(savedNames(), std::vector<std::string>{"m42-001.fit"});
}

TEST_F(CaptureSequenceTest, FixedAutoAddSavesTheSumAfterTheImages) {
    settings.totalImages = 3;
    settings.autoAddFixed = true;
    runCapture();

    EXPECT_EQ(savedNames(), (std::vector<std::string>{"m42-001.fit", "m42-002.fit", "m42-003.fit",
                                                      "m42-sum-004.fit"}));
    // The three images of 60 add up to 180. The sum takes the next free number after theirs, and
    // the stack is emptied once it is saved.
    EXPECT_EQ(hooks.saved.back().firstPixel, 180);
    EXPECT_EQ(hooks.caption, "m42-sum-004.fit");
    EXPECT_TRUE(image.stackRed.empty());
}

TEST_F(CaptureSequenceTest, ImagesThatCannotBeSavedAreReportedOnceAndEndTheCapture) {
    // One way a save can fail, with the messages the sequence itself is then expected to show.
    struct Case {
        bool reported;  // the writer said so itself (a full disk)
        bool autoAdd;
        std::vector<std::string> messages;
    };
    // The same text goes to the message box and to the log; only the message is left out when the
    // writer has already spoken.
    const std::string text =
        "Images cannot be saved in " + dir.path().string() + ": Read-only file system";
    for (const Case& c :
         {Case{false, false, {text}}, Case{false, true, {text}}, Case{true, true, {}}}) {
        SCOPED_TRACE(c.reported);
        host.messages.clear();
        host.logLines.clear();
        hooks.saved.clear();
        settings.totalImages = 4;
        settings.autoAddFixed = c.autoAdd;
        // Set before the run, so the first save fails and the other three images are not tried.
        hooks.failure = SaveFailure{"Read-only file system", c.reported};
        runCapture();
        EXPECT_EQ(host.messages, c.messages);
        // One image tried, no sum tried after it.
        EXPECT_EQ(savedNames().size(), 1u);
        EXPECT_FALSE(sequence.running());
        EXPECT_EQ(host.logLines, (std::vector<std::string>{"Start capture", text, "End capture"}));
    }
}

TEST_F(CaptureSequenceTest, AFailureReportedLaterEndsTheCaptureBeforeTheNextImage) {
    settings.totalImages = 5;
    settings.timeLapseMs = 1000;
    // Said while the sequence waits for its third image (twice: said once).
    host.schedule(1500, [&] {
        sequence.imagesNotSaved({"No space left on device", true});
        sequence.imagesNotSaved({"No space left on device", true});
    });
    runCapture();
    EXPECT_EQ(savedNames(), (std::vector<std::string>{"m42-001.fit", "m42-002.fit"}));
    EXPECT_FALSE(sequence.running());
    EXPECT_TRUE(host.messages.empty());
    // The log is counted, not just searched, because the second report must not add another line.
    EXPECT_EQ(std::count(
                  host.logLines.begin(), host.logLines.end(),
                  "Images cannot be saved in " + dir.path().string() + ": No space left on device"),
              1);
    EXPECT_TRUE(host.logged("End capture"));
}

TEST_F(CaptureSequenceTest, TicksDuringAStepDoNothing) {
    useLongExposure(2000);
    runCapture();
    // Ticks kept coming during the two-second wait but started no second frame.
    const auto ticks = std::count_if(host.timerTicks.begin(), host.timerTicks.end(),
                                     [](auto& t) { return t.second == host::captureTimer; });
    // 2000 ms at a tick each 33 ms give about 60 ticks, so more than 30 shows that the timer was
    // not held up by the wait.
    EXPECT_GT(ticks, 30);
    EXPECT_EQ(hooks.framesTaken, 1);
}

}  // namespace
}  // namespace nj::capture

namespace nj::capture {
namespace {

// Hooks whose saves run on the writer thread, slowly, as on a slow card.
class WriterHooks : public RecordingHooks {
  public:
    using RecordingHooks::RecordingHooks;
    // Taken when the hooks are built, which happens on the thread that later runs the test and the
    // sequence.
    std::thread::id windowThread = std::this_thread::get_id();
    std::optional<SaveFailure> writeFailure;  // what every write answers
    // Atomic because the writer thread changes it while the test's thread may read it.
    std::atomic<int> written{0};
    std::atomic<bool> writtenOnWindowThread{false};
    std::vector<std::string> savedLater;  // in the order the window thread heard of them
    bool savedOnOtherThread = false;
    std::vector<std::string> filesAtEnd;  // in the folder when the sequence ended
    std::vector<std::string> handedOver;
    int framesBeforeTheirFile = 0;  // the after-frame hook came before the file
    // A card that hangs: writes wait until it opens.
    std::mutex gateMutex;
    // Used together with gateMutex and gateOpen: the flag is changed and read under the mutex, and
    // this wakes the writes that wait for it.
    std::condition_variable gateChanged;
    bool gateOpen = true;
    // Stays at -1 until the sequence ends, so 0 means that it ended with nothing written.
    int writtenAtEnd = -1;
    std::vector<std::string> progressAtEnd;  // the progress lines when the sequence ended

    // The lock ends before the notification, so a woken write finds the mutex free.
    void openGate() {
        {
            std::lock_guard lock(gateMutex);
            gateOpen = true;
        }
        gateChanged.notify_all();
    }

    // Returning a save here sends the image to the writer instead of saveImage(). The first pixel
    // is copied now, on the window thread, because the image may hold other data by the time the
    // write runs.
    std::optional<ImageSave> imageSave(const std::string& path) override {
        ImageSave save;
        handedOver.push_back(path);
        const std::int32_t firstPixel = image->planeRed.empty() ? 0 : image->planeRed[0];
        // Path and pixel are captured by value, but the hooks by pointer. They must outlive the
        // writer, which the fixture ensures by declaring them before the sequence.
        save.write = [this, path, firstPixel](host::Prompts& prompts) {
            if (std::this_thread::get_id() == windowThread) writtenOnWindowThread = true;
            {
                std::unique_lock lock(gateMutex);
                // With the condition given, an open gate is passed at once and a chance wake-up
                // goes back to waiting.
                gateChanged.wait(lock, [this] { return gateOpen; });
            }
            // Real time, unlike the host's clock: it keeps the write under way while the sequence
            // goes on, so missing waits would show.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            if (writeFailure) {
                // Goes to the prompts handed in, not to the host, since this runs off the window
                // thread; the text reaches the host later. A failed write leaves no file and is
                // not counted.
                prompts.message("The disk is full");
                return writeFailure;
            }
            // The stream is a temporary and closes at the end of this statement, so the file is
            // complete before the count goes up.
            std::ofstream(path) << firstPixel;
            ++written;
            // The type is spelled out because both returns of the lambda must have the same one;
            // std::nullopt would not match writeFailure.
            return std::optional<SaveFailure>();
        };
        // Runs after a write that succeeded, when the sequence collects it; a failed write does
        // not get here.
        save.saved = [this, path] {
            if (std::this_thread::get_id() != windowThread) savedOnOtherThread = true;
            savedLater.push_back(path.substr(path.rfind('/') + 1));
        };
        return save;
    }
    void frameTaken() override {
        RecordingHooks::frameTaken();
        // Looks at the image handed over last. Before the first one the list is empty, and back()
        // must not be called on it.
        if (!handedOver.empty() && !std::filesystem::exists(handedOver.back()))
            ++framesBeforeTheirFile;
    }
    void sequenceFinished() override {
        RecordingHooks::sequenceFinished();
        // Copies are taken inside the hook, because writes that finish after the end would change
        // the live values.
        writtenAtEnd = written;
        progressAtEnd = host->consoleLines;
        for (const auto& entry : std::filesystem::directory_iterator(directory))
            if (entry.path().extension() == ".fit")
                filesAtEnd.push_back(entry.path().filename().string());
        // A directory is listed in no set order, so the names are sorted to compare them with a
        // fixed list.
        std::sort(filesAtEnd.begin(), filesAtEnd.end());
    }
    // Has to be set before a capture ends, since sequenceFinished() lists this folder.
    std::string directory;
};

// The window's pump, with a say for the test while the sequence waits.
class PumpingHost : public TestHost {
  public:
    std::function<void()> onPump;
    void pumpMessagesUntil(std::int64_t deadlineClockMs) override {
        // Called before the events are pumped, so an abort asked for here is already pending when
        // the wait goes on.
        if (onPump) onPump();
        TestHost::pumpMessagesUntil(deadlineClockMs);
    }
};

// Wired like the fixture above, but with hooks that save through the writer and a host that calls
// the test at each pump.
class WriterThreadTest : public ::testing::Test {
  protected:
    WriterThreadTest()
        : source(host, host, 4, 3),
          hooks(source),
          sequence({host, image, settings, longExposure, drift, matrix, hooks}) {
        source.connect(0);
        settings.imageDirectory = dir.path().string();
        settings.fileNamePrefix = "m42-";
        settings.fileNumber = 1;
        hooks.sequence = &sequence;
        hooks.host = &host;
        hooks.image = &image;
        // The hooks list this folder at the end of the sequence, so it must be the one the images
        // are saved in.
        hooks.directory = dir.path().string();
        host.setTimerListener(&ticks);
        ticks.sequence = &sequence;
    }

    test::CaptureTimer ticks;
    test::TempDir dir;
    PumpingHost host;
    WorkingImage image;
    CaptureSettings settings;
    LongExposureSettings longExposure;
    DriftSettings drift;
    ColourMatrix matrix{};
    FakeFrameSource source;
    WriterHooks hooks;
    CaptureSequence sequence;
};

TEST_F(WriterThreadTest, ImagesAreWrittenOffTheWindowThreadInOrderAndCompleteWhenTheCaptureEnds) {
    settings.totalImages = 3;
    settings.autoAddFixed = true;
    ASSERT_TRUE(sequence.start());
    host.runUntilIdle();
    const std::vector<std::string> names{"m42-001.fit", "m42-002.fit", "m42-003.fit",
                                         "m42-sum-004.fit"};
    EXPECT_FALSE(hooks.writtenOnWindowThread);
    // Three images and their sum. The sum is written by the same thread but has no progress line
    // of its own.
    EXPECT_EQ(hooks.written, 4);
    EXPECT_EQ(hooks.filesAtEnd, names);
    EXPECT_EQ(hooks.savedLater, names);
    EXPECT_FALSE(hooks.savedOnOtherThread);
    EXPECT_TRUE(hooks.saved.empty());  // nothing went the synchronous way
    // What runs after a frame (the shell command) finds the frame's image on disk.
    EXPECT_EQ(hooks.framesTaken, 3);
    EXPECT_EQ(hooks.framesBeforeTheirFile, 0);
    // Each image's progress line once it is on disk, in order, all before the end.
    EXPECT_EQ(hooks.progressAtEnd, (std::vector<std::string>{"image 1 of 3 saved: m42-001.fit",
                                                             "image 2 of 3 saved: m42-002.fit",
                                                             "image 3 of 3 saved: m42-003.fit"}));
    EXPECT_EQ(host.consoleLines, hooks.progressAtEnd);
    EXPECT_EQ(host.logLines.back(), "End capture");
    EXPECT_TRUE(host.messages.empty());
}

// A card that stops answering: the capture is held back once the writer is
// behind, a stop key ends that wait and the capture, and a second one the
// wait of the end for its images. The images are written once the card
// answers again and reported before the next capture starts.
TEST_F(WriterThreadTest, StopKeysEndTheWaitsForACardThatHangs) {
    // Far more images than the test means to take, so that the stop key and not the count ends the
    // capture.
    settings.totalImages = 20;
    hooks.gateOpen = false;
    int pumps = 0;
    host.onPump = [&] {
        // Each wait on the writer gets a stop key; one that went on waiting
        // would be given up here rather than after its minute.
        if (++pumps == 50) hooks.openGate();
        sequence.requestAbort();
    };
    ASSERT_TRUE(sequence.start());
    host.runUntilIdle();
    // The callback refers to local variables and asks for an abort at each pump, which would also
    // end the second capture.
    host.onPump = nullptr;
    EXPECT_LT(pumps, 50);
    EXPECT_FALSE(sequence.running());
    EXPECT_EQ(host.logLines.back(), "End capture");
    // The gate is still shut: the end of the capture gave up waiting for its images instead of
    // blocking on the card.
    EXPECT_EQ(hooks.writtenAtEnd, 0);
    const int handedOver = static_cast<int>(hooks.handedOver.size());
    EXPECT_GE(handedOver, 1);
    // The images handed over are not lost by the stop but stay pending in the sequence.
    EXPECT_EQ(sequence.savesPending(), handedOver);

    hooks.openGate();
    host.logLines.clear();
    settings.totalImages = 1;
    // start() itself waits for the pending writes and collects them, which is why the counts below
    // already hold before the host runs again.
    ASSERT_TRUE(sequence.start());
    ASSERT_GE(host.logLines.size(), 1u);
    EXPECT_EQ(host.logLines.front(), "Start capture");
    // Every image of the first capture is on disk, and heard of before this one began.
    EXPECT_EQ(hooks.written, handedOver);
    EXPECT_EQ(static_cast<int>(hooks.savedLater.size()), handedOver);
    host.runUntilIdle();
    EXPECT_EQ(hooks.written, handedOver + 1);
}

TEST_F(WriterThreadTest, AFailedWriteIsReportedOnceOnTheWindowThreadAndEndsTheCapture) {
    for (bool reported : {true, false}) {
        SCOPED_TRACE(reported);
        host.messages.clear();
        host.logLines.clear();
        settings.totalImages = 5;
        settings.timeLapseMs = 1000;
        hooks.writeFailure = SaveFailure{"No space left on device", reported};
        ASSERT_TRUE(sequence.start());
        host.runUntilIdle();
        const std::string text =
            "Images cannot be saved in " + dir.path().string() + ": No space left on device";
        std::vector<std::string> expected{"The disk is full"};
        // The writer's own message comes first. The sequence adds its text only when the failure
        // was not marked as reported, while the log gets it in both cases.
        if (!reported) expected.push_back(text);
        EXPECT_EQ(host.messages, expected);
        EXPECT_EQ(std::count(host.logLines.begin(), host.logLines.end(), text), 1);
        EXPECT_FALSE(sequence.running());
        EXPECT_EQ(host.logLines.back(), "End capture");
        // The saved callback must not run for an image that did not reach the disk.
        EXPECT_TRUE(hooks.savedLater.empty());
    }
}

TEST(ImageWriterTest, SavesRunInOrderAndTheirNamesStayTakenUntilCollected) {
    std::vector<std::string> order;
    std::mutex orderMutex;
    // Builds a save that notes its name when it runs. Name and failure are copied, as the call's
    // arguments are gone by then; the list and its mutex are shared and declared outside the
    // writer's block, so they outlive it.
    auto save = [&](const std::string& name, std::optional<SaveFailure> failure) {
        ImageSave s;
        s.write = [&, name, failure](host::Prompts& prompts) {
            // Makes each write slower than submitting it, so that a queue builds up.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (failure) prompts.message("said for " + name);
            std::lock_guard lock(orderMutex);
            order.push_back(name);
            return failure;
        };
        return s;
    };
    {
        ImageWriter writer;
        for (int i = 0; i < 5; ++i) {
            const std::string name = "/d/" + std::to_string(i) + ".fit";
            // Save 3 fails in the middle to show that those after it still run.
            writer.submit(name, save(name, i == 3 ? std::optional<SaveFailure>(SaveFailure{"EIO"})
                                                  : std::nullopt));
        }
        EXPECT_TRUE(writer.reserved("/d/4.fit"));
        EXPECT_FALSE(writer.reserved("/d/5.fit"));
        // Fewer than one pending means that all five are done; 20000 is the limit on the wait.
        ASSERT_TRUE(writer.pendingBelow(1, 20000));
        EXPECT_TRUE(writer.reserved("/d/0.fit"));  // done, not yet collected
        // Hands over the finished saves in order, with the messages their writes left, and frees
        // their names.
        const std::vector<FinishedSave> done = writer.collect();
        ASSERT_EQ(done.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(done[i].path, "/d/" + std::to_string(i) + ".fit");
            EXPECT_EQ(done[i].failure.has_value(), i == 3);
            EXPECT_EQ(done[i].messages.size(), i == 3 ? 1u : 0u);
        }
        EXPECT_FALSE(writer.reserved("/d/0.fit"));
        // What is still queued when the writer goes is written first.
        writer.submit("/d/last.fit", save("/d/last.fit", std::nullopt));
    }
    // The writer has gone at the end of the block above, so the list can be read without the lock.
    // The failed save is in it too, since it notes its name before it returns.
    EXPECT_EQ(order, (std::vector<std::string>{"/d/0.fit", "/d/1.fit", "/d/2.fit", "/d/3.fit",
                                               "/d/4.fit", "/d/last.fit"}));
}

}  // namespace
}  // namespace nj::capture
