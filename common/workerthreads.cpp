/*
 * Starts the threads in the constructor and counts running bodies down under the mutex. finished()
 * waits on that count with a time limit, while the destructor joins without one, so body_ and the
 * mutex outlive every thread.
 */
#include "common/workerthreads.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace nj::common {

int workerCountFor(int parts) {
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, std::min({processors, parts, 16}));
}

WorkerThreads::WorkerThreads(int count, std::function<void(int)> body) : body_(std::move(body)) {
    count = std::max(1, count);
    // Set before the first thread starts, since a quick body may count down at once.
    running_ = count;
    threads_.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        try {
            threads_.emplace_back([this, i] {
                body_(i);
                const std::lock_guard<std::mutex> lock(mutex_);
                if (--running_ == 0) done_.notify_all();
            });
        } catch (const std::system_error&) {
            // No more threads to be had: the ones started share the job.
            const std::lock_guard<std::mutex> lock(mutex_);
            // Takes off the bodies that never started: with count 4 and a failure at i = 2, 2 go.
            // No notify is needed, as nobody can wait before the constructor returns.
            running_ -= count - i;
            break;
        }
    }
    // Not even one: the job runs here.
    if (threads_.empty()) body_(0);
}

WorkerThreads::~WorkerThreads() {
    for (std::thread& t : threads_) t.join();
}

bool WorkerThreads::finished(int waitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, std::chrono::milliseconds(waitMs),
                          [this] { return running_ == 0; });
}

}  // namespace nj::common
