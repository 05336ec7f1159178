#pragma once
// A few threads that share one job: each runs the body once with its own
// number (0 .. count - 1). The thread that starts them stays free, so a
// window thread can go on taking input while it waits in short steps. When
// the system gives fewer threads, fewer bodies run (the job must be shared
// out by the bodies themselves), and with none the body runs in the
// constructor.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nj::common {

// The threads a job of this many independent parts is worth: one per
// processor, no more than there are parts, at most 16.
int workerCountFor(int parts);

class WorkerThreads {
  public:
    WorkerThreads(int count, std::function<void(int worker)> body);
    // Waits for every thread.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // True once every body has returned; waits at most waitMs for that.
    bool finished(int waitMs);

  private:
    std::function<void(int)> body_;
    std::mutex mutex_;
    std::condition_variable done_;
    int running_ = 0;
    std::vector<std::thread> threads_;
};

}  // namespace nj::common
