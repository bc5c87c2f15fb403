// What the preview prints, written by a thread of its own: a reader of its output that
// stalls (a pipe into a program that does not read, a terminal held still) must not stall
// the window. Lines wait in a bounded queue; past its bound they are dropped, and a line on
// stderr says how many, where they would have been. A reader that has gone ends only the
// output to it (SIGPIPE is ignored: its write fails, and nothing more is written to it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace quenlith::preview {

class Output {
public:
    // How many bytes may wait beyond the text being written. A load's findings come as one
    // text, taken whatever its size when nothing else waits.
    static constexpr std::size_t kMostWaiting = std::size_t(1) << 20;

    Output(int out = 1, int err = 2);
    // Writes what waits (after finish, only if that drained it).
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Text for stdout or stderr, whole lines with their line ends.
    void out(std::string text) { put(out_, std::move(text)); }
    void err(std::string text) { put(err_, std::move(text)); }
    // Waits until everything given has been written, at most `most`; whether it was. A reader
    // stalled for longer leaves the rest unwritten: the caller ends without it (_exit).
    bool finish(std::chrono::milliseconds most);
    // Lines dropped so far.
    std::size_t dropped() const;

private:
    struct Text {
        int fd;
        std::string bytes;
    };
    void put(int fd, std::string text);
    void noteDropped();  // with the lock held
    void work();
    void write(const Text& text);

    int out_, err_;
    bool outGone_ = false, errGone_ = false;  // their readers went (the writer's own)
    mutable std::mutex mutex_;
    std::condition_variable wanted_, drained_;
    std::deque<Text> waiting_;
    std::size_t waitingBytes_ = 0;
    bool writing_ = false;
    std::size_t dropped_ = 0, droppedUntold_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace quenlith::preview
