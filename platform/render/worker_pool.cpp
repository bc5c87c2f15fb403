#include "render/worker_pool.h"

#include <new>
#include <system_error>

namespace quenlith::render {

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
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        pending_ = static_cast<int>(threads_.size());
        ++generation_;
    }
    start_.notify_all();
    std::exception_ptr failure;
    try {
        job(0);
    } catch (...) {
        failure = std::current_exception();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    job_ = nullptr;
    if (failure == nullptr) failure = failure_;
    failure_ = nullptr;
    if (failure != nullptr) std::rethrow_exception(failure);
}

void WorkerPool::loop(int index) {
    unsigned seen = 0;
    for (;;) {
        const std::function<void(int)>* job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            start_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            job = job_;
        }
        // Left to escape, it would end the process: the caller decides what running out of
        // memory means.
        std::exception_ptr failure;
        try {
            (*job)(index);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (failure != nullptr && failure_ == nullptr) failure_ = failure;
            if (--pending_ == 0) done_.notify_one();
        }
    }
}

}  // namespace quenlith::render
