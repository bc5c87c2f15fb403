// A stage file on disk as the editor reads and writes it. A write never leaves a half-written
// file and never overwrites a save it has not seen: the new bytes go to a new file beside the
// old one (in the folder of the final target, when the path is a symbolic link), which is
// flushed to the disk, given the old file's mode and, where the process may, its owner, and
// then renamed over the old file; just before the rename the file on disk must still hold the
// bytes last read or written. On any failure the old file stays as it was and the new one is
// removed.
//
// The rename makes a new file: another hard link to the old one keeps the old bytes. A file
// with no write permission for anyone is not replaced, even by a process that could replace it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

namespace quenlith::edit {

class DiskFile {
public:
    explicit DiskFile(std::string path);

    const std::string& path() const { return path_; }
    // Reads the file whole; its bytes become those a write expects to find. Empty when read,
    // else why (the path shown printable, the system's reason).
    std::string read();
    const std::string& bytes() const { return bytes_; }

    enum class OnDisk { same, changed };
    // Whether the file still holds bytes(): a different size says no at once, else its bytes
    // decide (an editor's save within the clock's resolution keeps size and time). A file
    // that cannot be read any more has changed; `why` says how.
    OnDisk compare(std::string* why = nullptr) const;

    enum class Status { written, changedOnDisk, failed };
    struct Written {
        Status status;
        std::string why;  // when not written: one line, the path shown printable
        int error = 0;    // the errno of a failure, when a system call gave one
        bool ok() const { return status == Status::written; }
    };
    // Replaces the file's bytes with `bytes` (see above); once written they are bytes().
    Written write(const std::string& bytes);
    // Why a write would be refused before it began (read-only, no permission for the file or
    // its folder, no such file), for saying so before an edit; empty when it would be tried.
    std::string whyNotWritable() const;

    // The steps of a write, and for tests a failure planted at one of them: `fault` is asked
    // before each step and a non-zero answer fails it with that errno, as the call would.
    enum class Step { create, write, sync, rename };
    void setFault(std::function<int(Step)> fault) { fault_ = std::move(fault); }

private:
    Written checkWritable(std::string* target, struct stat* old) const;
    int faultAt(Step step) const { return fault_ ? fault_(step) : 0; }

    std::string path_;
    std::string bytes_;
    bool read_ = false;
    std::function<int(Step)> fault_;
};

}  // namespace quenlith::edit
