/*
 * Runs saves one after another on a worker thread and keeps their results until collect() takes
 * them. A job moves from queue_ through the single running slot to finished_, while its path stays
 * in reserved_ until collection. One mutex guards this shared state; wake_ rouses the worker for a
 * new job or for stopping, and progress_ tells waiting callers that a save has ended.
 */
#include "capture/imagewriter.h"

#include <chrono>

namespace nj::capture {

// The join can take as long as the remaining saves do, since run() returns only once the queue is
// empty.
ImageWriter::~ImageWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t ImageWriter::submit(std::string path, ImageSave save, std::int64_t handedOverMs) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        number = ++submitted_;
        reserved_.insert(path);
        queue_.push_back(Job{number, std::move(path), std::move(save), handedOverMs});
        // The thread starts with the first save; its run() blocks on mutex_ until this scope
        // releases it.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return number;
}

void ImageWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing is left to write
        Job job = std::move(queue_.front());
        queue_.pop_front();
        ++running_;
        runningHandedOverMs_ = job.handedOverMs;
        // Writing happens unlocked, so callers can submit, collect and query meanwhile; running_
        // keeps the job counted as pending.
        lock.unlock();
        FinishedSave done;
        done.number = job.number;
        done.path = job.path;
        DeferredPrompts prompts;
        if (job.save.write) done.failure = job.save.write(prompts);
        done.messages = std::move(prompts.messages);
        done.saved = std::move(job.save.saved);
        job = {};  // the copy of the image goes before the next is taken
        lock.lock();
        --running_;
        finished_.push_back(std::move(done));
        progress_.notify_all();
    }
}

std::vector<FinishedSave> ImageWriter::collect() {
    std::lock_guard lock(mutex_);
    std::vector<FinishedSave> done = std::move(finished_);
    finished_.clear();
    for (const FinishedSave& save : done) {
        // Erasing through the iterator removes one entry; erasing by value would also release the
        // path for another save of it still queued.
        const auto it = reserved_.find(save.path);
        if (it != reserved_.end()) reserved_.erase(it);
    }
    return done;
}

bool ImageWriter::reserved(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return reserved_.count(path) != 0;
}

int ImageWriter::pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(queue_.size()) + running_;
}

std::optional<std::int64_t> ImageWriter::oldestPending() const {
    // Handed over in order, so the one running (or else the first queued)
    // is the oldest.
    if (running_ > 0) return runningHandedOverMs_;
    if (!queue_.empty()) return queue_.front().handedOverMs;
    return std::nullopt;
}

bool ImageWriter::doneUpTo(std::int64_t handedOverMs, int waitMs) {
    std::unique_lock lock(mutex_);
    return progress_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        const std::optional<std::int64_t> oldest = oldestPending();
        // With saves handed over at 1000 and 1400, a limit of 1200 is met once the first has
        // ended.
        return !oldest || *oldest > handedOverMs;
    });
}

bool ImageWriter::pendingBelow(int below, int waitMs) {
    std::unique_lock lock(mutex_);
    return progress_.wait_for(lock, std::chrono::milliseconds(waitMs),
                              [&] { return static_cast<int>(queue_.size()) + running_ < below; });
}

}  // namespace nj::capture
