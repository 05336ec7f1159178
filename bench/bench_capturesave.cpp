// One capture step that finishes a 1392 x 1040 image and saves it as FITS,
// on a card whose every sync takes 50 ms (the file's and the folder's),
// against the same step where the sync takes no time, in the same run. The
// image goes to the writer thread, so the slow card must not lengthen the
// step by more than 5 ms. The same step with the save on the window thread,
// as it used to be, is printed for comparison. Medians of the runs; the
// steps come far enough apart for the writer to keep up.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchsupport.h"
#include "capture/capturesequence.h"
#include "common/atomicfile.h"
#include "imagefiles/fitswriter.h"

namespace {

using namespace nj;
using clock_type = std::chrono::steady_clock;

// The window as a capture step needs it: nothing shown, real time.
class BenchHost : public host::Host {
  public:
    host::MessageResult messageBox(const host::MessageBoxRequest& request) override {
        // The text goes to stderr and the answer is Ok at once, so a message raised during the run
        // is still seen and nobody has to click it away.
        std::fprintf(stderr, "%s\n", request.text.c_str());
        return host::MessageResult::Ok;
    }
    std::optional<std::vector<std::string>> openFileDialog(
        const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool runDialog(host::DialogModel&) override { return false; }
    void setMessageListener(host::MessageListener*) override {}
    void consoleLine(const std::string&) override {}
    bool unattended() const override { return true; }
    // Claims success though no tick ever follows, since setTimerListener drops its listener. The
    // benchmark drives the capture itself by calling step().
    bool startTimer(int, int) override { return true; }
    void stopTimer(int) override {}
    void setTimerListener(host::TimerListener*) override {}
    int runModalLoop() override { return 0; }
    void endModalLoop(int) override {}
    void pumpMessagesUntil(std::int64_t deadline) override { sleepUntil(deadline); }
    // The deadline is a reading of processClockMs, not wall time. With the clock at 1000, a
    // deadline of 1020 sleeps 20 ms, and one of 990 returns at once.
    void sleepUntil(std::int64_t deadline) override {
        const std::int64_t now = processClockMs();
        if (deadline > now) std::this_thread::sleep_for(std::chrono::milliseconds(deadline - now));
    }
    host::WallTime wallClock() const override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        // Splits one reading into whole seconds and the rest: 5250 ms becomes 5 s and 250 ms.
        // Taking both from the same value keeps them consistent.
        return {static_cast<std::time_t>(ms / 1000), static_cast<int>(ms % 1000)};
    }
    std::int64_t processClockMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   clock_type::now().time_since_epoch())
            .count();
    }
    void setWindowTitle(const std::string&) override {}
    void requestRedraw(int) override {}
    void pushWaitCursor() override {}
    void popWaitCursor() override {}
    void focusView() override {}
    void fitWindowToImage(int, int) override {}
    void requestQuit() override {}
    bool openDocument(const std::string&) override { return false; }
    std::optional<host::ClipboardBitmap> clipboardBitmap() override { return std::nullopt; }
    void setClipboardBitmap(const host::ClipboardBitmap&) override {}
    std::optional<std::string> clipboardText() override { return std::nullopt; }
    void setClipboardText(const std::string&) override {}
    void emptyClipboard() override {}
    host::PointerEvent waitForClick(int, std::int64_t) override { return {}; }
    host::PointerEvent waitForDrag(int, std::int64_t) override { return {}; }
    void setCombiningInProgress(bool) override {}
    void playSound(const std::string&, bool) override {}
    void statusLog(const std::string&) override {}
};

// Saves as the program saves a captured image: on the writer thread from a
// copy of the finished image, or (threaded false) here and now.
class SavingHooks : public capture::CaptureHooks {
  public:
    // Keeps references only, so the image and the prompts must outlive the hooks.
    SavingHooks(imagefiles::WorkingImage& image, host::Prompts& prompts, bool threaded)
        : image_(image), prompts_(prompts), threaded_(threaded) {}
    sources::FrameSource* frameSource() override { return nullptr; }
    void layoutWindow() override {}
    // An empty result means the file was written. In imageSave an empty result means something
    // else: no save is offered for the writer thread.
    std::optional<capture::SaveFailure> saveImage(const std::string& path) override {
        if (imagefiles::saveFitsImage(image_, path, {}, prompts_)) return std::nullopt;
        return capture::SaveFailure{"not written"};
    }
    std::optional<capture::ImageSave> imageSave(const std::string& path) override {
        if (!threaded_) return std::nullopt;
        // The copy is made on the calling thread, so its cost counts in the timed step. Sharing it
        // through a pointer lets the closure below be copied without copying the pixels again.
        auto copy =
            std::make_shared<const imagefiles::WorkingImage>(imagefiles::fitsSaveCopy(image_, {}));
        capture::ImageSave save;
        // Captures the copy and the path by value and nothing of the hooks, so it can run after
        // the step has returned and the live image has changed. Its prompts come from whoever runs
        // it, not from prompts_.
        save.write = [copy, path](host::Prompts& prompts) {
            // Both returns spell out the optional type, because a lambda without a declared return
            // type needs the same type from each return.
            if (imagefiles::saveFitsImage(*copy, path, {}, prompts))
                return std::optional<capture::SaveFailure>();
            return std::optional<capture::SaveFailure>(capture::SaveFailure{"not written"});
        };
        return save;
    }
    void showImage(int, bool) override {}
    void showCaptionOnly() override {}
    void setCaption(const std::string&) override {}

  private:
    imagefiles::WorkingImage& image_;
    host::Prompts& prompts_;
    bool threaded_;
};

// Stands in for a sync on a slow card and reports success. A save that syncs its file and its
// folder spends at least 100 ms here.
int slowSync(int) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return 0;
}
int instantSync(int) {
    return 0;
}

// A capture of many images, one frame each, into its own folder.
struct Capture {
    Capture(const std::string& folder, bool threaded)
        : hooks(image, host, threaded),
          sequence({host, image, settings, longExposure, drift, matrix, hooks}) {
        settings.imageDirectory = folder;
        settings.captureMethod = common::CaptureMethod::clipboard;
        // Far more than the run needs: 15 iterations take 30 steps from the threaded capture and
        // 15 from the other, so neither reaches its last image.
        settings.totalImages = 1000;
        settings.framesPerImage = 1;
        settings.fileNamePrefix = "bench-";
        started = sequence.start();
    }
    // The abort is only requested, so one more step lets the sequence act on it while the objects
    // it works with still exist. This also runs when start() returned false.
    ~Capture() {
        sequence.requestAbort();
        sequence.step();
    }
    // The step in milliseconds, once the writer has finished what came before.
    double timedStep() {
        while (sequence.savesPending() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto t0 = clock_type::now();
        sequence.step();
        return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
    }
    void drain() {
        while (sequence.savesPending() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // The order matters: hooks and sequence are built from the members above them, and destruction
    // in reverse order removes the sequence first.
    BenchHost host;
    imagefiles::WorkingImage image;
    common::CaptureSettings settings;
    common::LongExposureSettings longExposure;
    capture::DriftSettings drift;
    capture::ColourMatrix matrix{};
    SavingHooks hooks;
    capture::CaptureSequence sequence;
    bool started = false;
};

// Filled at the end of the benchmark and read by main for its summary line.
double slowStepMs = 0, instantStepMs = 0, windowThreadStepMs = 0;

void BM_captureStepWithSlowSync(benchmark::State& state) {
    const std::string dir = bench::scratchDirectory();
    if (dir.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    // The inner block destroys both captures before the sync function is reset and the folder
    // removed.
    std::vector<double> slow, instant, windowThread;
    {
        Capture threaded(dir + "/", true);
        // Both captures use the same file name prefix, so separate folders keep their files apart.
        std::filesystem::create_directory(dir + "/old");
        Capture old(dir + "/old/", false);
        if (!threaded.started || !old.started) {
            state.SkipWithError("the capture did not start");
            return;
        }
        // Taking all three steps in each iteration spreads any drift of the machine over them
        // alike. The loop's own time includes the waits, so the counters hold the figures that
        // matter.
        for (auto _ : state) {
            threaded.drain();
            common::setFileSyncFunction(instantSync);
            instant.push_back(threaded.timedStep());
            // The sync function is shared by the whole process. Without this wait, the save of the
            // instant step could still be running when slowSync takes over.
            threaded.drain();
            common::setFileSyncFunction(slowSync);
            slow.push_back(threaded.timedStep());
            threaded.drain();
            // slowSync is still set, so this step bears the sync delays itself.
            windowThread.push_back(old.timedStep());
        }
        threaded.drain();
    }
    common::setFileSyncFunction(nullptr);
    slowStepMs = bench::median(slow);
    instantStepMs = bench::median(instant);
    windowThreadStepMs = bench::median(windowThread);
    state.counters["step_ms"] = slowStepMs;
    state.counters["instant_sync_step_ms"] = instantStepMs;
    // The figure the 5 ms goal applies to. Steps of 3.0 and 3.4 ms would give 0.4, while a step
    // that waited for two syncs would show about 100.
    state.counters["growth_ms"] = slowStepMs - instantStepMs;
    state.counters["window_thread_save_step_ms"] = windowThreadStepMs;
    // With an error code, a failed clean-up does not throw and spoil the finished measurement.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}
// The fixed count gives 15 samples per median. The summary in main states that number in its text,
// so change both together.
BENCHMARK(BM_captureStepWithSlowSync)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

int main(int argc, char** argv) {
    if (!nj::bench::runBenchmarks(argc, argv)) return 1;
    // The goal is printed, not enforced: the exit code stays 0 however large the growth is. The
    // ratio prints as 0 when the instant median is 0, which avoids dividing by it.
    std::printf(
        "capture step saving 1392x1040 FITS with a 50 ms sync: %.2f ms; with an instant sync: "
        "%.2f ms; growth %.2f ms (goal <= 5 ms), ratio %.2f; the same step saving on the window "
        "thread: %.2f ms; writer: one thread; medians of 15 steps\n",
        slowStepMs, instantStepMs, slowStepMs - instantStepMs,
        instantStepMs > 0 ? slowStepMs / instantStepMs : 0.0, windowThreadStepMs);
    return 0;
}
