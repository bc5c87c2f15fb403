#include "render/worker_pool.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

namespace quenlith::render {
namespace {

// How long a waiting side spins before it sleeps. A frame's runs follow one another within
// microseconds (phase one, phase two, the next slice), and waking a sleeping worker took
// 10-15 us a worker on top of the scheduler's latency; between frames the workers sleep.
constexpr std::chrono::microseconds kSpin(100);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Whether ready() came true within the spin.
template <class Ready>
bool spinUntil(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + kSpin;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) return true;
            relax();
        }
        std::this_thread::yield();
        if (std::chrono::steady_clock::now() >= end) return ready();
    }
}

constexpr int kRunShift = 8;  // the workers a run takes, in run_'s low bits (at most 255)

// A worker's stack: its deepest calls (vertex work, a triangle's spans) take a few kilobytes.
// The default (the process's stack limit, 8 MiB here) reserved for each of 15 workers took
// three times the address space of a 400,000-object frame's records: under a cap (prlimit
// --as) that stage drew in 230 MB on one thread and needed 342 on 16.
constexpr std::size_t kWorkerStack = 512 * 1024;

}  // namespace

WorkerPool::WorkerPool(int workers)
    : start_(new std::condition_variable[static_cast<std::size_t>(std::clamp(workers, 1, 255))]) {
    if (workers <= 1) return;
    try {
        threads_.reserve(static_cast<std::size_t>(std::min(workers, 255) - 1));
    } catch (const std::bad_alloc&) {
        return;
    }
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, kWorkerStack);
    // A thread that cannot be made (no memory, or the process limit reached) leaves the pool
    // with those made so far.
    for (int i = 1; i < std::min(workers, 255); ++i) {
        pthread_t thread;
        if (pthread_create(&thread, &attributes, &WorkerPool::start, this) != 0) break;
        threads_.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
}

void* WorkerPool::start(void* pool) {
    WorkerPool& self = *static_cast<WorkerPool*>(pool);
    // Indices 1 to the threads made, one each, in the order they start.
    int index;
    {
        std::lock_guard<std::mutex> lock(self.mutex_);
        index = ++self.started_;
    }
    self.loop(index);
    return nullptr;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    for (std::size_t i = 1; i <= threads_.size(); ++i) start_[i].notify_one();
    for (pthread_t t : threads_) pthread_join(t, nullptr);
}

void WorkerPool::run(const std::function<void(int)>& job, int workers) {
    workers = std::clamp(workers, 1, size());
    if (workers == 1) {
        job(0);
        return;
    }
    job_ = &job;
    pending_ = workers - 1;
    const std::uint64_t started = ((run_ >> kRunShift) + 1) << kRunShift;
    run_ = started | static_cast<std::uint64_t>(workers);
    // A worker that counts itself a sleeper after this read sees the new run before it
    // sleeps (both sides' atomics are sequentially consistent).
    if (sleepers_ > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int i = 1; i < workers; ++i) start_[static_cast<std::size_t>(i)].notify_one();
    }
    std::exception_ptr failure;
    try {
        job(0);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!spinUntil([this] { return pending_ == 0; })) {
        callerAsleep_ = true;
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return pending_ == 0; });
        callerAsleep_ = false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = nullptr;
    if (failure == nullptr) failure = failure_;
    failure_ = nullptr;
    if (failure != nullptr) std::rethrow_exception(failure);
}

void WorkerPool::loop(int index) {
    std::uint64_t seen = 0;  // the last run this worker looked at
    bool ran = false;        // whether it took part in that run
    const auto mine = static_cast<std::uint64_t>(index);
    // A run this worker has not looked at yet and takes part in: a run that takes only the
    // workers before it passes it by, asleep or not.
    auto called = [&] {
        const std::uint64_t r = run_;
        return stopping_ || ((r >> kRunShift) != seen && (r & 255) > mine);
    };
    for (;;) {
        // Only a worker that just ran spins: runs within a frame follow one another.
        if (!(ran && spinUntil(called))) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleepers_;
            start_[static_cast<std::size_t>(index)].wait(lock, called);
            --sleepers_;
        }
        if (stopping_) return;
        // The run cannot move on before this worker is done with it: this is the run called.
        seen = run_ >> kRunShift;
        ran = true;
        const std::function<void(int)>* job = job_;
        // Left to escape, it would end the process: the caller decides what running out of
        // memory means.
        try {
            (*job)(index);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failure_ == nullptr) failure_ = std::current_exception();
        }
        // The caller, asleep or about to be, is woken by the last worker done; one that
        // counts itself asleep after this sees pending_ at zero first.
        if (--pending_ == 0 && callerAsleep_) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
}

}  // namespace quenlith::render
