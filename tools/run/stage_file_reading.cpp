#include "run/stage_file_reading.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "stagefile/stage_file.h"

namespace quenlith::run {
namespace {

const char* kindOf(mode_t mode) {
    return S_ISFIFO(mode)   ? "a FIFO"
           : S_ISCHR(mode)  ? "a character device"
           : S_ISBLK(mode)  ? "a block device"
           : S_ISSOCK(mode) ? "a socket"
                            : "not a file";
}

}  // namespace

bool readStageFile(const std::string& path, ConstructTable* table, ConstructReadNotes* notes,
                   std::string* why) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *why = std::strerror(EISDIR);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = std::string("not a regular file (") + kindOf(info.st_mode) + ")";
        return false;
    }
    StageFileInput input(path);
    // A regular file is read whole in one call; only a stream (one that took the file's
    // place since, or a file that answers as a stream does, with no data yet) would still be
    // reading, and a tool is not made to wait on it.
    const StageFileInput::Status status = input.read(0);
    switch (status) {
        case StageFileInput::Status::done:
            break;
        case StageFileInput::Status::reading:
            *why = "it gives no data now (it answers as a stream does): not waited for";
            return false;
        case StageFileInput::Status::tooLong:
            *why = "longer than " + std::to_string(kStageFileLimit >> 20) +
                   " MB, the most a stage file may hold";
            return false;
        case StageFileInput::Status::outOfMemory:
            *why = "out of memory";
            return false;
        case StageFileInput::Status::cannotOpen:
        case StageFileInput::Status::cannotRead:
            *why = std::strerror(input.error() != 0 ? input.error() : EIO);
            return false;
    }
    try {
        *notes = ConstructReadNotes();
        *table = readConstructTable(input.text(), notes);
    } catch (const ConstructTableOverBudget& over) {
        *why = "its rows would take more than " + std::to_string(over.budget() >> 20) +
               " MB, the most memory a stage may take here";
        return false;
    } catch (const std::bad_alloc&) {
        *why = "out of memory";
        return false;
    }
    return true;
}

}  // namespace quenlith::run
