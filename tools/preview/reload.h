// Knowing when a stage file was saved, and whole: the events of the folders its path goes
// through (or, where there are none, a look at the file a few times a second), one reload per
// save, a read checked against the file after it, and no half-written file shown.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quenlith::preview {

using Clock = std::chrono::steady_clock;

// What the file system says of a file (through any links), enough to tell that it changed.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool steady = true;  // a read of it: the file was the same before and after the read

    bool sameFile(const FileStamp& other) const;
};
FileStamp stampOf(const std::string& path);

// Runs read (which reads the file at path and returns why it could not, or "") until the
// file's stamp after a read is the one before it: a save that moved the file under a read is
// read again, a few times at most (then stamp->steady is false). *stamp is the file as read.
std::string readSteadily(const std::string& path, FileStamp* stamp,
                         const std::function<std::string()>& read);

enum class FileEvent {
    Written,  // closed after writing, or renamed onto the file: a save most likely ends here
    Writing,  // written to or created, and not yet closed: the rest of the save is to come
    Gone,     // deleted or renamed away: whatever comes next is a new file
    Changed,  // permissions, a link or a folder on the way: more may follow
    Unknown,  // seen by polling, or events were lost: whether a writer is at work is not known
};

// Several events of one save give one reload: each event puts the reload a quiet time after
// itself, short after a save's last step, longer while more may come (an editor that moves
// the old file away first, then writes the new one), longest while the file is being written.
// And a file read while a writer may still be at work (written to and not closed since, or
// not known) that is empty or shorter than the last one shown is most likely truncated, not
// the new stage: it is held back until the writer closes it or it has been left unchanged for
// kSettled.
class ReloadGate {
public:
    static constexpr std::chrono::milliseconds kAfterWritten{8};
    static constexpr std::chrono::milliseconds kAfterChanged{50};
    static constexpr std::chrono::milliseconds kWhileWriting{250};
    static constexpr std::chrono::milliseconds kAfterPolled{200};
    // A generator's pause between writes (starting up, working out its first rows) often
    // passes a quarter second, rarely two; a writer that keeps the file open for good, or a
    // file system only polled, gets its shorter file shown this long after its last change.
    static constexpr std::chrono::milliseconds kSettled{2000};

    void note(FileEvent event, Clock::time_point now);
    // When the waiting reload is due, if one waits.
    std::optional<Clock::time_point> due() const { return due_; }
    // Whether a reload is due at now; if so it is taken.
    bool take(Clock::time_point now);
    // Whether the file as read (its stamp) is to be shown at now, events noted since the
    // reload was taken included; if not, a reload is due again when it would be.
    bool show(const FileStamp& read, Clock::time_point now);
    // The file as read is shown, whatever it is (the first reading).
    void showing(const FileStamp& read);
    bool writerMayBeAtWork() const { return mayBeWriting_; }

private:
    std::optional<Clock::time_point> due_;
    std::optional<Clock::time_point> lastChange_;
    bool mayBeWriting_ = false;
    unsigned notes_ = 0;
    unsigned notesAtTake_ = 0;
    std::optional<off_t> shownSize_;
    std::optional<FileStamp> held_;
    std::optional<FileStamp> emptied_;
    Clock::time_point heldSince_{};
};

// One name watched in one folder: the stage file itself, a link on the way to it, or the
// first missing folder of its path (watched in the nearest folder that is there).
struct WatchedName {
    std::string folder;
    std::string name;
    bool file = false;  // the stage file: the end of the chain of links

    bool operator==(const WatchedName& other) const {
        return folder == other.folder && name == other.name && file == other.file;
    }
};
// What to watch for a stage file: the path, each link's target in turn, and for a folder that
// is not there, its name in the nearest folder above that is.
std::vector<WatchedName> watchPlanOf(const std::string& path);

// The events of the folders a stage file's path goes through (inotify), whether it is written
// in place or a new one is renamed over it, through links, and when a folder is made anew:
// the watches follow what the path now leads to. Where a folder cannot be watched (no watch
// left, no inotify) or its file system tells of no change made elsewhere (a network or FUSE
// mount), the file is also polled: its stamp looked at a few times a second.
class FolderWatch {
public:
    static constexpr std::chrono::milliseconds kPollEvery{200};

    explicit FolderWatch(const std::string& file);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // The descriptor to wait on, or -1.
    int descriptor() const { return fd_; }
    // Whether the file is polled (looked at a few times a second), and why.
    bool polls() const { return polls_; }
    const std::string& why() const { return why_; }
    // When the file is next polled, if it is.
    std::optional<Clock::time_point> nextPoll() const;
    // Reads every waiting event (and polls the file when that is due), noting the file's
    // own in the gate; watches anew what the path leads to when that changed.
    void drain(ReloadGate& gate, Clock::time_point now);

private:
    // Watches what the path leads to, when that changed or again is true; returns whether
    // it did.
    bool arm(Clock::time_point now, bool again);

    std::string path_;
    int fd_ = -1;
    std::string noInotify_;
    std::vector<WatchedName> plan_;
    std::map<int, std::vector<WatchedName>> watched_;  // by watch descriptor
    bool polls_ = false;
    std::string why_;
    FileStamp polled_;
    Clock::time_point nextPoll_{};
};

// The folder and the last part of a path ("." for a bare name).
std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);

}  // namespace quenlith::preview
