// A stage file's bytes, read without ever blocking the program for long: a regular file is
// measured before it is read (one past the limit is refused unread) and read whole; what a
// stream (a FIFO, a device) has not sent yet is waited for a slice at a time, so that the
// frame loop goes on between slices and a close or a signal that asks the program to end is
// taken there.
#pragma once

#include <string>

#include "stagefile/construct_table.h"
#include "stagefile/limited_input.h"

class StageFileInput {
public:
    enum class Status { reading, done, cannotOpen, cannotRead, tooLong, outOfMemory };

    explicit StageFileInput(const std::string& path);
    ~StageFileInput();
    StageFileInput(const StageFileInput&) = delete;
    StageFileInput& operator=(const StageFileInput&) = delete;

    // Reads on for at most about `sliceMs` milliseconds of waiting; `reading` while a stream
    // may still send more. Once done or failed it stays so.
    Status read(int sliceMs);
    int error() const { return error_; }  // the errno of cannotOpen and cannotRead
    const ConstructText& text() const { return text_; }

    // How many inputs of this process have been read to their end or failed: for a tool
    // that must tell the frames drawn before the stage was read from those drawn after.
    static int finishedReads();

private:
    void finish();

    bool finished_ = false;
    Status status_ = Status::reading;
    int fd_ = -1;
    int error_ = 0;
    bool stream_ = false;
    ConstructText text_;
};
