#include "render/worker_pool.h"

#include <chrono>
#include <new>
#include <system_error>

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

}  // namespace

WorkerPool::WorkerPool(int workers) {
    try {
        for (int i = 1; i < workers; ++i) threads_.emplace_back([this, i] { loop(i); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    start_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void WorkerPool::run(const std::function<void(int)>& job) {
    if (threads_.empty()) {
        job(0);
        return;
    }
    job_ = &job;
    pending_ = static_cast<int>(threads_.size());
    ++generation_;
    // A worker that counts itself a sleeper after this read sees the new generation before
    // it sleeps (both sides' atomics are sequentially consistent).
    if (sleepers_ > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        start_.notify_all();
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
    unsigned seen = 0;
    for (;;) {
        auto started = [&] { return stopping_ || generation_ != seen; };
        if (!spinUntil(started)) {
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleepers_;
            start_.wait(lock, started);
            --sleepers_;
        }
        if (stopping_) return;
        seen = generation_;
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
