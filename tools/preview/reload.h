// Knowing when a stage file was saved: the events of its folder, and one reload per save.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace quenlith::preview {

using Clock = std::chrono::steady_clock;

enum class FileEvent {
    Written,  // closed after writing, or renamed onto the file: a save most likely ends here
    Writing,  // written to, and not yet closed: the rest of the save is to come
    Changed,  // created, deleted, renamed away, permissions: more may follow
};

// Several events of one save give one reload: each event puts the reload a quiet time after
// itself, short after a save's last step, longer while more may come (an editor that moves
// the old file away first, then writes the new one), longest while the file is being written
// (a truncated file is not the new stage), unless the writer never closes it.
class ReloadGate {
public:
    static constexpr std::chrono::milliseconds kAfterWritten{8};
    static constexpr std::chrono::milliseconds kAfterChanged{50};
    static constexpr std::chrono::milliseconds kWhileWriting{250};

    void note(FileEvent event, Clock::time_point now);
    // When the waiting reload is due, if one waits.
    std::optional<Clock::time_point> due() const { return due_; }
    // Whether a reload is due at now; if so it is taken.
    bool take(Clock::time_point now);

private:
    std::optional<Clock::time_point> due_;
};

// The events of one file's folder (inotify), whether the file is written in place or a new
// one is renamed over it; events of other names in the folder are passed over.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& file);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The descriptor to wait on, or -1 with why() saying why there is none.
    int descriptor() const { return fd_; }
    const std::string& why() const { return why_; }
    // Reads every waiting event, noting the file's own in the gate.
    void drain(ReloadGate& gate, Clock::time_point now);

private:
    int fd_ = -1;
    std::string name_;
    std::string why_;
};

// The folder and the last part of a path ("." for a bare name).
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

}  // namespace quenlith::preview
