/*
 * Queues text for two file descriptors and lets one thread write it, so a stalled reader holds up
 * that thread and not the caller of put. work takes the front of the queue, releases the mutex
 * while it writes, and wakes finish once nothing is left. The mutex guards the queue, its byte
 * count, the drop counts, writing_ and stop_. If no thread could be started, put writes directly
 * and the queue stays empty. The destructor lets the thread empty the queue before joining it, so
 * it can take as long as the readers do.
 */
#include "preview/output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quenlith::preview {

Output::Output(int out, int err) : out_(out), err_(err) {
    try {
        // thread_ is the last member declared, so the mutex, queue and flags that work() uses are
        // built before it starts.
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to be had: each text is written when it is given.
    }
}

Output::~Output() {
    {
        // Set under the lock, so that work() cannot miss it between testing stop_ and going to
        // sleep.
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wanted_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void Output::put(int fd, std::string text) {
    if (text.empty()) return;
    if (!thread_.joinable()) {
        write({fd, std::move(text)});
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Nothing waits: taken whatever its size (a load's findings), else within the bound.
        if (!waiting_.empty() && waitingBytes_ + text.size() > kMostWaiting) {
            const std::size_t lines =
                static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
            // A text without a line end still counts as one line.
            dropped_ += std::max<std::size_t>(lines, 1);
            droppedUntold_ += std::max<std::size_t>(lines, 1);
            return;
        }
        noteDropped();
        waitingBytes_ += text.size();
        waiting_.push_back({fd, std::move(text)});
    }
    wanted_.notify_one();
}

void Output::noteDropped() {
    if (droppedUntold_ == 0) return;
    std::string note = "quenlith-preview: " + std::to_string(droppedUntold_) +
                       (droppedUntold_ == 1 ? " line" : " lines") +
                       " of output dropped here: its reader did not keep up\n";
    droppedUntold_ = 0;
    waitingBytes_ += note.size();
    waiting_.push_back({err_, std::move(note)});
}

std::size_t Output::dropped() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

bool Output::finish(std::chrono::milliseconds most) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Queued first, so that the wait below covers the count of dropped lines too.
    noteDropped();
    wanted_.notify_one();
    return drained_.wait_for(lock, most, [&] { return waiting_.empty() && !writing_; });
}

void Output::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            // Stopping with nothing left but the count of what was dropped.
            noteDropped();
            if (waiting_.empty()) return;
        }
        Text text = std::move(waiting_.front());
        waiting_.pop_front();
        waitingBytes_ -= text.bytes.size();
        // Keeps finish from taking an empty queue for done while the last text is still being
        // written without the lock.
        writing_ = true;
        lock.unlock();
        write(text);
        lock.lock();
        writing_ = false;
        if (waiting_.empty()) {
            noteDropped();
            if (waiting_.empty()) drained_.notify_all();
        }
    }
}

void Output::write(const Text& text) {
    bool& gone = text.fd == out_ ? outGone_ : errGone_;
    for (std::size_t at = 0; !gone && at < text.bytes.size();) {
        // A write may take only part: after 300 of 1000 bytes, the next round offers the other
        // 700.
        const ssize_t n = ::write(text.fd, text.bytes.data() + at, text.bytes.size() - at);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The reader went (EPIPE), or the output cannot be written: nothing more to it.
            gone = true;
        }
    }
}

}  // namespace quenlith::preview
