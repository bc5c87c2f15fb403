// Worker threads of the renderer: run one job on every worker at once and wait for all.
// The program above stays single-threaded; only the renderer's own work fans out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quenlith::render {

class WorkerPool {
public:
    // workers counts the calling thread, which always takes part: 1 means no threads. When
    // a thread cannot be made (no memory, or the process limit reached), the pool has those
    // made so far: the work is the same on any number.
    explicit WorkerPool(int workers);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int size() const { return static_cast<int>(threads_.size()) + 1; }
    // Calls job(i) for every worker index i in [0, size()), i = 0 on the calling thread,
    // and returns when all have returned; then throws on the calling thread the first
    // exception a job threw, if any did.
    void run(const std::function<void(int)>& job);

private:
    void loop(int index);

    std::vector<std::thread> threads_;
    // A run's start and end are seen through the atomics; the mutex and the conditions serve
    // only a side that has stopped waiting for them by spinning and gone to sleep.
    std::mutex mutex_;
    std::condition_variable start_, done_;
    const std::function<void(int)>* job_ = nullptr;
    std::atomic<unsigned> generation_{0};  // runs started
    std::atomic<int> pending_{0};          // workers still in this run's job
    std::atomic<int> sleepers_{0};         // workers asleep on start_, or about to be
    std::atomic<bool> callerAsleep_{false};
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;  // the first a worker's job threw in this run (under mutex_)
};

}  // namespace quenlith::render
