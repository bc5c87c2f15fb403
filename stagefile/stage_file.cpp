#include "stagefile/stage_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#endif

namespace {

constexpr std::size_t kStep = std::size_t(1) << 16;

std::atomic<int> gFinishedReads{0};

}  // namespace

int StageFileInput::finishedReads() {
    return gFinishedReads.load();
}

void StageFileInput::finish() {
    if (finished_ || status_ == Status::reading) return;
    finished_ = true;
    ++gFinishedReads;
}

#ifdef _WIN32

// Windows has no stream a stage file could stall on: the file is read whole at once.
StageFileInput::StageFileInput(const std::string& path) {
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file.is_open()) {
        status_ = Status::cannotOpen;
        error_ = errno;
        return;
    }
    while (status_ == Status::reading) {
        char* to = text_.room(kStep);
        if (to == nullptr) {
            status_ = Status::outOfMemory;
            break;
        }
        file.read(to, static_cast<std::streamsize>(kStep));
        text_.grew(static_cast<std::size_t>(file.gcount()));
        if (text_.size() > kStageFileLimit) {
            status_ = Status::tooLong;
        } else if (file.bad() || (file.fail() && !file.eof())) {
            status_ = Status::cannotRead;
            error_ = errno;
        } else if (file.eof()) {
            status_ = Status::done;
        }
    }
}

StageFileInput::~StageFileInput() {}

StageFileInput::Status StageFileInput::read(int) {
    finish();
    return status_;
}

#else

StageFileInput::StageFileInput(const std::string& path) {
    // Not blocking: a FIFO no writer has opened yet would otherwise hold the open itself.
    fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        status_ = Status::cannotOpen;
        error_ = errno;
        return;
    }
    struct stat info;
    if (fstat(fd_, &info) != 0) {
        status_ = Status::cannotRead;
        error_ = errno;
    } else if (S_ISREG(info.st_mode)) {
        if (static_cast<unsigned long long>(info.st_size) > kStageFileLimit) {
            status_ = Status::tooLong;
        } else if (info.st_size > 0 &&
                   text_.room(static_cast<std::size_t>(info.st_size) + 1) == nullptr) {
            status_ = Status::outOfMemory;
        }
    } else {
        stream_ = !S_ISDIR(info.st_mode);
    }
}

StageFileInput::~StageFileInput() {
    if (fd_ >= 0) close(fd_);
}

StageFileInput::Status StageFileInput::read(int sliceMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(sliceMs);
    while (status_ == Status::reading) {
        if (stream_) {
            // A FIFO before its writer opens it reads as its end; only what poll reports
            // is read. Till then the slice is waited out and the frame loop goes on.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            struct pollfd ready = {fd_, POLLIN, 0};
            const int got = poll(&ready, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
            if (got == 0 || (got < 0 && errno == EINTR)) return status_;
            if (got < 0) {
                status_ = Status::cannotRead;
                error_ = errno;
                break;
            }
        }
        // One byte past the limit is enough to know the file is too long.
        std::size_t want = std::min(kStep, kStageFileLimit + 1 - text_.size());
        // A regular file's block was made its size (and one more, to see its end): filled,
        // not grown.
        if (!stream_ && text_.spare() > 0) want = std::min(want, text_.spare());
        char* to = text_.room(want);
        if (to == nullptr) {
            status_ = Status::outOfMemory;
            break;
        }
        const ssize_t got = ::read(fd_, to, want);
        if (got > 0) {
            text_.grew(static_cast<std::size_t>(got));
            if (text_.size() > kStageFileLimit) status_ = Status::tooLong;
        } else if (got == 0) {
            status_ = Status::done;
        } else if (errno == EAGAIN) {
            // Nothing to give yet, though poll may have said there was: a regular file on a
            // stalled network or FUSE mount, a kernel log, reports itself always ready. It
            // is read from here on as a stream is, once a slice, the rest of the slice slept
            // (a signal cuts the sleep short), so that the frame loop goes on, never spins,
            // and takes a close or a signal as it would later.
            stream_ = true;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() > 0) poll(nullptr, 0, static_cast<int>(left.count()));
            return status_;
        } else if (errno != EINTR) {
            status_ = Status::cannotRead;
            error_ = errno;
        }
        if (stream_ && Clock::now() >= end && status_ == Status::reading) return status_;
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    finish();
    return status_;
}

#endif
