// Worker threads of the renderer: run one job on the first so many workers at once and wait
// for all of them. One of the process's three kinds of thread (docs/ARCHITECTURE.md,
// "Threads"): the program's own code runs on one, the font catalogue lists faces on another,
// and each device's renderer fans its drawing out on a pool of these.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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
    // Calls job(i) for every worker index i in [0, workers), i = 0 on the calling thread,
    // and returns when all have returned; then throws on the calling thread the first
    // exception a job threw, if any did. workers is at most size() (and at least 1); the
    // others are not woken, and those asleep stay so.
    void run(const std::function<void(int)>& job, int workers);
    void run(const std::function<void(int)>& job) { run(job, size()); }

private:
    static void* start(void* pool);
    void loop(int index);

    // Made with small stacks of their own (worker_pool.cpp), which std::thread cannot ask for.
    std::vector<pthread_t> threads_;
    int started_ = 0;  // threads that have taken their index (under mutex_)
    // A run's start and end are seen through the atomics; the mutex and the conditions serve
    // only a side that has stopped waiting for them by spinning and gone to sleep. Each worker
    // sleeps on a condition of its own, so that a run wakes only the workers it takes.
    std::mutex mutex_;
    std::unique_ptr<std::condition_variable[]> start_;  // per worker (0 unused)
    std::condition_variable done_;
    const std::function<void(int)>* job_ = nullptr;
    // Runs started, times 256, plus the workers the last one takes: one word, so that a worker
    // reads a run's number and its workers together.
    std::atomic<std::uint64_t> run_{0};
    std::atomic<int> pending_{0};   // workers still in this run's job
    std::atomic<int> sleepers_{0};  // workers asleep on start_, or about to be
    std::atomic<bool> callerAsleep_{false};
    std::atomic<bool> stopping_{false};
    std::exception_ptr failure_;  // the first a worker's job threw in this run (under mutex_)
};

}  // namespace quenlith::render
