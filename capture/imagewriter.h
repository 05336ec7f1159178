#pragma once
// Finished images are written on a thread of their own, so a slow card
// never holds up the capture: the sequence hands over a save that owns its
// copy of the image, and picks up what came of it on the window thread.
// Saves run one after the other in the order they were handed over.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "capture/capturehooks.h"
#include "host/prompts.h"

namespace nj::capture {

// What a save said to the user while it ran away from the window; shown
// there afterwards. A writer thread must not open dialogs.
class DeferredPrompts : public host::Prompts {
  public:
    host::MessageResult messageBox(const host::MessageBoxRequest& request) override {
        messages.push_back(request);
        return host::MessageResult::Ok;
    }
    // The window thread's prompts hear of the messages when they are shown.
    void setMessageListener(host::MessageListener*) override {}
    std::optional<std::vector<std::string>> openFileDialog(
        const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> saveFileDialog(const host::FileDialogRequest&) override {
        return std::nullopt;
    }
    bool runDialog(host::DialogModel&) override { return false; }

    std::vector<host::MessageBoxRequest> messages;
};

// A save that has run: its messages, and its failure or what follows it.
struct FinishedSave {
    std::uint64_t number = 0;  // as submit() gave it
    std::string path;
    std::vector<host::MessageBoxRequest> messages;
    std::optional<SaveFailure> failure;
    std::function<void()> saved;
};

class ImageWriter {
  public:
    ImageWriter() = default;
    // Finishes every save handed over, then ends the thread.
    ~ImageWriter();
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    // Queues the save, handed over at this time of the process clock; the
    // path counts as taken from now on (reserved()). Its number: 1 for the
    // first save, one more for each after it.
    std::uint64_t submit(std::string path, ImageSave save, std::int64_t handedOverMs = 0);
    // The saves that have run since the last call, in the order handed over.
    std::vector<FinishedSave> collect();
    // Whether a save of this path is queued, running or not yet collected.
    bool reserved(const std::string& path) const;
    // Saves queued or running.
    int pending() const;
    // True once fewer than `below` saves are pending; waits at most waitMs.
    bool pendingBelow(int below, int waitMs);
    // True once no save handed over at or before this time is pending;
    // waits at most waitMs.
    bool doneUpTo(std::int64_t handedOverMs, int waitMs);

  private:
    struct Job {
        std::uint64_t number = 0;
        std::string path;
        ImageSave save;
        std::int64_t handedOverMs = 0;
    };
    // The earliest hand-over time of the saves pending; the lock is held.
    std::optional<std::int64_t> oldestPending() const;
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::deque<Job> queue_;
    int running_ = 0;
    std::int64_t runningHandedOverMs_ = 0;
    std::vector<FinishedSave> finished_;
    std::multiset<std::string> reserved_;
    std::uint64_t submitted_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace nj::capture
