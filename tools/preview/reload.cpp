#include "preview/reload.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace quenlith::preview {
namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Links followed from one name to the next before giving up, as the kernel does (ELOOP).
constexpr int kMostLinks = 40;
// Reads of a file that moves under each one before it is left to the next event.
constexpr int kReadTries = 3;

std::string readLink(const std::string& path) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t got = readlink(path.c_str(), target.data(), target.size());
        if (got < 0) return "";
        if (static_cast<std::size_t>(got) < target.size()) return target.substr(0, got);
        target.resize(target.size() * 2);
    }
}

bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// File systems on which a change made elsewhere (another machine, the server behind a FUSE
// mount) gives no inotify event here.
bool eventless(const std::string& folder) {
    struct statfs info;
    if (statfs(folder.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x6969:      // NFS
        case 0x517B:      // SMB
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x65735546:  // FUSE
        case 0x01021997:  // 9P
        case 0x00C36400:  // Ceph
        case 0x6B414653:  // AFS
        case 0x5346414F:  // OpenAFS
        case 0x73757245:  // Coda
        case 0x01161970:  // GFS2
        case 0x7461636F:  // OCFS2
            return true;
        default:
            return false;
    }
}

constexpr std::uint32_t kWatchMask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                                     IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;

FileEvent eventOfFile(std::uint32_t mask, const std::string& path) {
    if (mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) return FileEvent::Written;
    if (mask & (IN_DELETE | IN_MOVED_FROM)) return FileEvent::Gone;
    if (mask & IN_MODIFY) return FileEvent::Writing;
    if (mask & IN_CREATE) {
        // A link made in the file's place is no writer: what it leads to is read.
        struct stat info;
        return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) ? FileEvent::Changed
                                                                        : FileEvent::Writing;
    }
    return FileEvent::Changed;
}

}  // namespace

bool FileStamp::sameFile(const FileStamp& other) const {
    if (exists != other.exists) return false;
    return !exists || (device == other.device && inode == other.inode && size == other.size &&
                       sameTime(modified, other.modified) && sameTime(changed, other.changed));
}

FileStamp stampOf(const std::string& path) {
    FileStamp stamp;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modified = info.st_mtim;
    stamp.changed = info.st_ctim;
    return stamp;
}

std::string readSteadily(const std::string& path, FileStamp* stamp,
                         const std::function<std::string()>& read) {
    std::string why;
    for (int attempt = 1;; ++attempt) {
        const FileStamp before = stampOf(path);
        why = read();
        *stamp = stampOf(path);
        stamp->steady = stamp->sameFile(before);
        if (stamp->steady || attempt == kReadTries) return why;
    }
}

void ReloadGate::note(FileEvent event, Clock::time_point now) {
    due_ = now + (event == FileEvent::Written   ? kAfterWritten
                  : event == FileEvent::Writing ? kWhileWriting
                  : event == FileEvent::Unknown ? kAfterPolled
                                                : kAfterChanged);
    lastChange_ = now;
    ++notes_;
    if (event == FileEvent::Writing || event == FileEvent::Unknown) mayBeWriting_ = true;
    if (event == FileEvent::Written || event == FileEvent::Gone) mayBeWriting_ = false;
}

bool ReloadGate::take(Clock::time_point now) {
    if (!due_ || now < *due_) return false;
    due_.reset();
    notesAtTake_ = notes_;
    return true;
}

bool ReloadGate::show(const FileStamp& read, Clock::time_point now) {
    // The file changed again after the reload was taken, perhaps after the read (an emptied
    // file read, then written and closed): it is read again when the new change is due.
    if (notes_ != notesAtTake_) return false;
    if (!read.steady) {
        // Moved under every read: the writer is still at it.
        due_ = now + kWhileWriting;
        return false;
    }
    // A file is seen emptied a moment before the event that says so is queued (a save begun
    // just after the read started): an empty file is shown only if it is still so a little
    // later, untold of any change.
    if (read.size == 0 && !mayBeWriting_ && !(emptied_ && emptied_->sameFile(read))) {
        emptied_ = read;
        due_ = now + kAfterWritten;
        return false;
    }
    const bool shorter = read.size == 0 || (shownSize_ && read.size < *shownSize_);
    if (mayBeWriting_ && shorter) {
        // Unchanged since the last event told of a change, or, when it changed untold, since
        // now.
        const Clock::time_point changed = lastChange_.value_or(now);
        if (!held_)
            heldSince_ = changed;
        else if (!held_->sameFile(read))
            heldSince_ = changed > heldSince_ ? changed : now;
        else
            heldSince_ = std::max(heldSince_, changed);
        held_ = read;
        if (now - heldSince_ < kSettled) {
            due_ = heldSince_ + kSettled;
            return false;
        }
    }
    showing(read);
    return true;
}

void ReloadGate::showing(const FileStamp& read) {
    held_.reset();
    emptied_.reset();
    shownSize_ = read.size;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<WatchedName> watchPlanOf(const std::string& path) {
    std::vector<WatchedName> plan;
    auto add = [&](WatchedName entry) {
        if (std::find(plan.begin(), plan.end(), entry) == plan.end()) plan.push_back(entry);
    };
    std::string at = path;
    for (int hops = 0;; ++hops) {
        struct stat info;
        const bool link =
            hops < kMostLinks && lstat(at.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        const std::string target = link ? readLink(at) : "";
        std::string folder = folderOf(at);
        // A folder that is not there is waited for in the nearest one above it that is.
        std::string missing = nameOf(at);
        bool there = true;
        while (!isFolder(folder) && folderOf(folder) != folder) {
            missing = nameOf(folder);
            folder = folderOf(folder);
            there = false;
        }
        add({folder, missing, there && !link});
        if (!there || target.empty()) break;
        at = target[0] == '/' ? target : folderOf(at) + "/" + target;
    }
    return plan;
}

FolderWatch::FolderWatch(const std::string& file) : path_(file) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) noInotify_ = std::string("no inotify: ") + std::strerror(errno);
    arm(Clock::now(), true);
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

std::optional<Clock::time_point> FolderWatch::nextPoll() const {
    if (!polls_) return std::nullopt;
    return nextPoll_;
}

bool FolderWatch::arm(Clock::time_point now, bool again) {
    std::vector<WatchedName> plan = watchPlanOf(path_);
    if (plan == plan_ && !again) return false;
    plan_ = std::move(plan);
    std::map<int, std::vector<WatchedName>> watched;
    bool polls = fd_ < 0;
    std::string why = noInotify_;
    for (const WatchedName& entry : plan_) {
        if (fd_ < 0) break;
        const int wd = inotify_add_watch(fd_, entry.folder.c_str(), kWatchMask);
        if (wd < 0) {
            why = errno == ENOSPC ? "no inotify watch left"
                                  : "cannot watch " + entry.folder + ": " + std::strerror(errno);
            polls = true;
            continue;
        }
        watched[wd].push_back(entry);
        if (eventless(entry.folder)) {
            why = "no change events from its file system";
            polls = true;
        }
    }
    for (const auto& [wd, names] : watched_)
        if (watched.count(wd) == 0) inotify_rm_watch(fd_, wd);
    watched_ = std::move(watched);
    if (polls && !polls_) {
        polled_ = stampOf(path_);
        nextPoll_ = now + kPollEvery;
    }
    polls_ = polls;
    why_ = polls ? why : "";
    return true;
}

void FolderWatch::drain(ReloadGate& gate, Clock::time_point now) {
    bool rearm = false, folderGone = false;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t got; fd_ >= 0 && (got = read(fd_, buffer, sizeof(buffer))) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events were lost: any of them may have been the file's, or a folder's.
            if (event->mask & IN_Q_OVERFLOW) {
                gate.note(FileEvent::Unknown, now);
                rearm = folderGone = true;
                continue;
            }
            const auto folder = watched_.find(event->wd);
            if (folder == watched_.end()) continue;
            // The folder itself went (deleted, moved): what the path leads to is found anew.
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                rearm = folderGone = true;
                continue;
            }
            if (event->len == 0) continue;
            for (const WatchedName& entry : folder->second) {
                if (entry.name != event->name) continue;
                gate.note(entry.file ? eventOfFile(event->mask, entry.folder + "/" + entry.name)
                                     : FileEvent::Changed,
                          now);
                if (!entry.file ||
                    (event->mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
                    rearm = true;
                // What a poll would find next is what these events just told of.
                if (polls_) polled_ = stampOf(path_);
            }
        }
    }
    // A file reached by a path that changed is read again: it may have come before its
    // folder was watched. A folder that went may already be back under the same path, which
    // the old watch does not see: its watches are all set again.
    if (rearm && arm(now, folderGone)) gate.note(FileEvent::Changed, now);
    if (polls_ && now >= nextPoll_) {
        const FileStamp stamp = stampOf(path_);
        if (!stamp.sameFile(polled_)) gate.note(FileEvent::Unknown, now);
        polled_ = stamp;
        nextPoll_ = now + kPollEvery;
    }
}

}  // namespace quenlith::preview
