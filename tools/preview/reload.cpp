/*
 * Folder events become one pending deadline: drain sorts them by kind, note moves the deadline,
 * and take hands it out once. Calling drain before take lets fresh events postpone a reload that
 * was about to happen.
 */
#include "preview/reload.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quenlith::preview {

void ReloadGate::note(FileEvent event, Clock::time_point now) {
    // The latest event replaces the deadline, even with an earlier one: a write at 0 ms sets 250
    // ms, and a close at 10 ms brings it to 18 ms.
    due_ = now + (event == FileEvent::Written   ? kAfterWritten
                  : event == FileEvent::Writing ? kWhileWriting
                                                : kAfterChanged);
}

bool ReloadGate::take(Clock::time_point now) {
    if (!due_ || now < *due_) return false;
    due_.reset();
    return true;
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

FolderWatch::FolderWatch(const std::string& file) : name_(nameOf(file)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        why_ = std::strerror(errno);
        return;
    }
    const std::uint32_t mask = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE |
                               IN_DELETE | IN_MODIFY | IN_ATTRIB;
    // The folder is watched because a watch on the file would follow the old inode when a new file
    // is renamed over it.
    if (inotify_add_watch(fd_, folderOf(file).c_str(), mask) < 0) {
        why_ = std::strerror(errno);
        close(fd_);
        fd_ = -1;
    }
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) close(fd_);
}

void FolderWatch::drain(ReloadGate& gate, Clock::time_point now) {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof(buffer));
        if (got <= 0) return;  // EAGAIN: nothing more waits
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length with their names. Stepping on before the checks lets each
            // continue reach the next record.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // Events were lost: any of them may have been the file's.
            if (event->mask & IN_Q_OVERFLOW) {
                gate.note(FileEvent::Changed, now);
                continue;
            }
            // Events about the folder itself carry no name.
            if (event->len == 0 || name_ != event->name) continue;
            gate.note(event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO) ? FileEvent::Written
                      : event->mask & IN_MODIFY                    ? FileEvent::Writing
                                                                   : FileEvent::Changed,
                      now);
        }
    }
}

}  // namespace quenlith::preview
