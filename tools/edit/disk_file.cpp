/*
 * Loads a file whole and later replaces it by writing a temporary file beside it and renaming that
 * over the target. bytes_ holds the contents last read or written, and read_ tells whether there
 * are any. compare() holds the disk against them, so write() cannot succeed until a read() has.
 * write() calls checkWritable() first, compares once the temporary file is complete, and renames
 * last. Failed system calls come back as text and errno values.
 */
#include "edit/disk_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "run/shown_text.h"

namespace quenlith::edit {
namespace {

std::string shown(const std::string& path) {
    return run::printable(path);
}

std::string failure(const std::string& what, const std::string& path, int error) {
    return what + " " + shown(path) + ": " + std::strerror(error);
}

// Reads what is left of `fd`; errno on failure, else 0.
int readAll(int fd, std::string* out) {
    out->clear();
    char block[65536];
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        // A signal can interrupt the call before any byte arrives; that is no failure, so the read
        // is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return 0;
        out->append(block, static_cast<std::size_t>(got));
    }
}

// One call may take fewer bytes than offered, so `done` advances by what was taken and the next
// call starts there. Empty `bytes` skip the loop and return 0.
int writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        done += static_cast<std::size_t>(put);
    }
    return 0;
}

// Closes on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The final target of a path that may be (or pass through) symbolic links.
std::string finalTarget(const std::string& path, int* error) {
    // realpath allocates its result with malloc when given a null buffer, hence free as the
    // deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    *error = real ? 0 : errno;
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

DiskFile::DiskFile(std::string path) : path_(std::move(path)) {}

std::string DiskFile::read() {
    Descriptor in{::open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return failure("cannot open", path_, errno);
    std::string bytes;
    if (const int error = readAll(in.fd, &bytes)) return failure("cannot read", path_, error);
    // Replaced only after a complete read, so a failed one leaves the earlier bytes_ and read_ as
    // they were.
    bytes_ = std::move(bytes);
    read_ = true;
    return "";
}

DiskFile::OnDisk DiskFile::compare(std::string* why) const {
    const auto changed = [why](std::string text) {
        if (why != nullptr) *why = std::move(text);
        return OnDisk::changed;
    };
    if (!read_) return changed(shown(path_) + " was never read");
    Descriptor in{::open(path_.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return changed(failure("cannot open", path_, errno));
    struct stat now;
    if (::fstat(in.fd, &now) != 0) return changed(failure("cannot look at", path_, errno));
    const std::string changedText = shown(path_) + " changed on disk since it was read";
    // Only a regular file's size is compared; anything else is judged by the bytes read from it.
    if (S_ISREG(now.st_mode) && static_cast<std::uint64_t>(now.st_size) != bytes_.size())
        return changed(changedText);
    std::string bytes;
    if (const int error = readAll(in.fd, &bytes))
        return changed(failure("cannot read", path_, error));
    return bytes == bytes_ ? OnDisk::same : changed(changedText);
}

// Fills `target` and `old` for write(), which takes the folder, mode and owner from them. `error`
// stays 0 where the refusal is for the file's type and not an errno.
DiskFile::Written DiskFile::checkWritable(std::string* target, struct stat* old) const {
    const auto failed = [](std::string why, int error) {
        return Written{Status::failed, std::move(why), error};
    };
    int error = 0;
    *target = finalTarget(path_, &error);
    if (target->empty()) return failed(failure("cannot find", path_, error), error);
    if (::stat(target->c_str(), old) != 0)
        return failed(failure("cannot look at", *target, errno), errno);
    if (!S_ISREG(old->st_mode)) return failed(shown(*target) + " is not a regular file", 0);
    // The author's word: a file nobody may write is left so, even by root.
    if ((old->st_mode & 0222) == 0) return failed(shown(*target) + " is read-only", EACCES);
    if (::access(target->c_str(), W_OK) != 0)
        return failed(failure("cannot write", *target, errno), errno);
    // The slash is kept: "/a/b.txt" gives "/a/". A resolved path is absolute, so a slash is always
    // found. The folder needs its own check because creating and renaming entries depends on its
    // permissions, not the file's.
    const std::string folder = target->substr(0, target->rfind('/') + 1);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return failed(failure("cannot make a file in", folder, errno), errno);
    return Written{Status::written, "", 0};
}

std::string DiskFile::whyNotWritable() const {
    std::string target;
    struct stat old;
    return checkWritable(&target, &old).why;
}

DiskFile::Written DiskFile::write(const std::string& bytes) {
    const auto failed = [](std::string why, int error) {
        return Written{Status::failed, std::move(why), error};
    };
    std::string target;
    struct stat old;
    const Written writable = checkWritable(&target, &old);
    if (!writable.ok()) return writable;
    int error = 0;
    const std::string folder = target.substr(0, target.rfind('/') + 1);
    // "/a/b.txt" gives "/a/.b.txt.XXXXXX", and mkostemp writes the name it chose over the X's in
    // place. Staying in the target's folder keeps the rename within one directory.
    std::string temporary = folder + "." + target.substr(folder.size()) + ".XXXXXX";
    error = faultAt(Step::create);
    Descriptor out{error != 0 ? -1 : ::mkostemp(&temporary[0], O_CLOEXEC)};
    if (out.fd < 0) {
        if (error == 0) error = errno;
        return failed(failure("cannot make a file in", folder, error), error);
    }
    const auto abandon = [&](const char* what, int why) {
        ::unlink(temporary.c_str());
        return failed(failure(what, temporary, why), why);
    };
    // A planted fault short-circuits the real call; both kinds of failure leave their errno in
    // `error`.
    if ((error = faultAt(Step::write)) != 0 || (error = writeAll(out.fd, bytes)) != 0)
        return abandon("cannot write", error);
    // The owner first: a change of owner clears the set-user and set-group bits. The owner is
    // kept where the process may give it (root); another user's file becomes the writer's.
    if (::fchown(out.fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(out.fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
        // Neither: the new file is the writer's, as an editor's save would make it.
    }
    // mkostemp creates the file for its owner alone, so the old mode must be copied; the mask
    // drops the file type bits.
    if (::fchmod(out.fd, old.st_mode & 07777) != 0) return abandon("cannot set the mode of", errno);
    if ((error = faultAt(Step::sync)) != 0 || (::fsync(out.fd) != 0 && (error = errno) != 0))
        return abandon("cannot flush", error);
    // The descriptor is given up before closing so that the destructor cannot close the same
    // number again. Closing by hand lets its error be reported while the old file is still in
    // place.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) return abandon("cannot close", errno);

    std::string why;
    // Done after the slow writing and flushing, to keep the time between this look and the rename
    // short.
    if (compare(&why) != OnDisk::same) {
        ::unlink(temporary.c_str());
        return Written{Status::changedOnDisk, why, 0};
    }
    if ((error = faultAt(Step::rename)) != 0 ||
        (::rename(temporary.c_str(), target.c_str()) != 0 && (error = errno) != 0)) {
        ::unlink(temporary.c_str());
        return failed(failure("cannot replace", target, error), error);
    }
    // The rename itself reaches the disk with the folder's entries.
    Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    // The replacement has already happened, so a failure here does not change the result.
    if (dir.fd >= 0) (void)::fsync(dir.fd);
    // The next compare() expects these bytes, so writes can follow one another without a read()
    // between.
    bytes_ = bytes;
    read_ = true;
    return Written{Status::written, "", 0};
}

}  // namespace quenlith::edit
