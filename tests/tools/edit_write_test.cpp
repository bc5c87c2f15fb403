// Writing edits to disk: atomically, the mode, owner and symbolic link kept, never over a save
// not yet read, a failure leaving the old file; and undo and redo back to the very bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "edit/disk_file.h"
#include "edit/history.h"
#include "edit/stage_editor.h"

namespace {

using quenlith::edit::DiskFile;
using quenlith::edit::History;
using quenlith::edit::StageEditor;

// The stage most tests start from: a sphere and a box, ended by a line feed, so a row appended to
// it stands on a line of its own. Its first two bytes are the slashes of a comment, which the test
// of outside saves swaps for others to get different bytes of the same length.
const char kSample[] =
    "//test stage\nStageName,Test Stage\nObject,Sphere,-100,0,30\nObject,Box,120,-40,60,20,60\n";

// Gives each test a new folder holding only stage.dat, so a listing of the folder shows whatever a
// write left behind. The helpers go to the disk directly and not through DiskFile, so what they
// read back is independent of the class being tested.
class EditFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the folder's real name
        // over the X's.
        char pattern[] = "/tmp/quenlith-edit-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/stage.dat";
        put(file, kSample);
    }
    void TearDown() override {
        // A test may stop at a failed assertion while the folder is still 0555, and without write
        // permission there its entries could not be removed.
        chmod(dir.c_str(), 0700);
        std::filesystem::remove_all(dir);
    }
    // Truncates an existing file in place, so its inode, mode and owner stay as they were; a
    // missing file is created. The stream closes on return, so the bytes can be read back at once.
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // The folder's names: a write leaves none of its own behind.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            out.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order, and the tests compare the whole
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string dir, file;
};

// Each case sets up the file, notes its stat, writes through DiskFile and compares the stat
// afterwards. The file is looked at by its real path even when the write went through the link, so
// the target itself must have received the bytes.
TEST_F(EditFolder, a_write_replaces_the_bytes_keeping_mode_owner_and_link) {
    struct Case {
        const char* what;
        mode_t mode;
        bool throughLink;
        bool otherOwner;  // the file another user's, which root may keep so
    };
    const Case cases[] = {
        {"a plain file", 0644, false, false},
        {"a file only its group may read", 0640, false, false},
        {"through a symbolic link", 0604, true, false},
        {"another user's file", 0664, false, true},
    };
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(file, kSample);
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        // Only root can give a file away. For other users this case runs as a plain file of mode
        // 0664.
        if (c.otherOwner && root) {
            ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
        }
        struct stat before;
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        std::string path = file;
        const std::string link = dir + "/link.dat";
        if (c.throughLink) {
            // The link in a folder of its own, so that the write must find the target's.
            std::filesystem::create_directory(dir + "/links");
            path = dir + "/links/link.dat";
            // The target is relative to the link's own folder, so it means stage.dat one level up.
            // Resolved against the working directory instead, it would name another path.
            ASSERT_EQ(symlink("../stage.dat", path.c_str()), 0);
        }
        DiskFile disk(path);
        ASSERT_EQ(disk.read(), "");
        EXPECT_EQ(disk.bytes(), kSample);
        EXPECT_EQ(disk.whyNotWritable(), "");
        const std::string edited = std::string(kSample) + "Object,Sphere,0,0,5";
        const DiskFile::Written written = disk.write(edited);
        ASSERT_TRUE(written.ok()) << written.why;
        EXPECT_EQ(bytesOf(file), edited);
        struct stat after;
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // A replacement made beside the old file exists at the same time as it, so the two cannot
        // share an inode number. An equal number would mean the old file was truncated and
        // rewritten, which a crash could leave half done.
        EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not renamed over";
        if (root) {
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_gid, before.st_gid);
        }
        if (c.throughLink) {
            struct stat linkStat;
            // lstat looks at the link itself where stat would follow it. A rename onto the link's
            // path would have left a regular file here.
            ASSERT_EQ(lstat(path.c_str(), &linkStat), 0);
            EXPECT_TRUE(S_ISLNK(linkStat.st_mode));
            std::filesystem::remove_all(dir + "/links");
        }
        EXPECT_EQ(names(), std::vector<std::string>{"stage.dat"});
    }
}

// Makes one step of the write fail at a time. The hook returns an errno to fail a step and 0 to
// let it pass, so for the sync case only sync gets EIO, and the message must start with "cannot
// flush " and hold the system's text for EIO.
TEST_F(EditFolder, a_failed_write_leaves_the_old_file_and_says_why) {
    struct Case {
        DiskFile::Step step;
        int error;
        const char* says;  // the start of why
    };
    const Case cases[] = {
        {DiskFile::Step::create, EACCES, "cannot make a file in "},
        {DiskFile::Step::write, ENOSPC, "cannot write "},
        {DiskFile::Step::sync, EIO, "cannot flush "},
        {DiskFile::Step::rename, EXDEV, "cannot replace "},
    };
    for (const Case& c : cases) {
        DiskFile disk(file);
        ASSERT_EQ(disk.read(), "");
        disk.setFault([&c](DiskFile::Step step) { return step == c.step ? c.error : 0; });
        const DiskFile::Written written = disk.write("Object,Sphere,0,0,5\n");
        EXPECT_EQ(written.status, DiskFile::Status::failed);
        EXPECT_EQ(written.error, c.error);
        // rfind from position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(written.why.rfind(c.says, 0), 0u) << written.why;
        EXPECT_NE(written.why.find(dir), std::string::npos) << written.why;
        EXPECT_NE(written.why.find(std::strerror(c.error)), std::string::npos) << written.why;
        EXPECT_EQ(bytesOf(file), kSample);
        // The bytes held in memory must not run ahead of the disk: after a failure they are still
        // the ones last read.
        EXPECT_EQ(disk.bytes(), kSample);
        EXPECT_EQ(names(), std::vector<std::string>{"stage.dat"});
    }
}

// Root passes permission checks, and a rename needs write permission on the folder, not on the
// file it replaces. Neither would stop this write, so the refusal has to come from the file's
// mode, and asking beforehand must give the same reason as trying.
TEST_F(EditFolder, a_read_only_file_is_not_replaced_even_by_root) {
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    DiskFile disk(file);
    ASSERT_EQ(disk.read(), "");
    EXPECT_EQ(disk.whyNotWritable(), file + " is read-only");
    const DiskFile::Written written = disk.write("Object,Sphere,0,0,5\n");
    EXPECT_EQ(written.status, DiskFile::Status::failed);
    EXPECT_EQ(written.why, file + " is read-only");
    EXPECT_EQ(bytesOf(file), kSample);
}

// A folder the writer may not write in, and another's file it may not write in a folder it
// may (where a rename alone would replace it): as the user running the tests, or (as root,
// who may write anywhere) as nobody in a child process.
TEST_F(EditFolder, what_the_writer_may_not_write_is_left_as_it_was) {
    struct Case {
        const char* what;
        mode_t folderMode, fileMode;
        bool filesOwn;     // the file the writer's own, else root's
        std::string says;  // the start of why
    };
    const Case cases[] = {
        {"a folder without write permission", 0555, 0666, true,
         "cannot make a file in " + dir + "/: "},
        {"another's file in a folder open to all", 0777, 0644, false,
         "cannot write " + file + ": "},
    };
    const bool root = geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without root the file always belongs to the user running the tests, so only the first
        // case can be set up.
        if (!root && !c.filesOwn) continue;  // no other user's file to be had
        put(file, kSample);
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        if (root) {
            const uid_t owner = c.filesOwn ? 65534 : 0;
            ASSERT_EQ(chown(file.c_str(), owner, owner), 0);
        }
        ASSERT_EQ(chmod(dir.c_str(), c.folderMode), 0);
        // Returns a number instead of asserting, because as root it runs in a child process, where
        // a failed expectation would not reach the parent's results. 0 is the expected refusal;
        // the other codes say which check went wrong.
        const auto attempt = [this, &c]() -> int {
            DiskFile disk(file);
            if (!disk.read().empty()) return 2;
            // The reason given before any write must already start as the failed write's does, so
            // a caller can learn of the refusal without trying.
            if (disk.whyNotWritable().rfind(c.says, 0) != 0) return 4;
            const DiskFile::Written written = disk.write("Object,Sphere,0,0,5\n");
            if (written.status != DiskFile::Status::failed || written.error != EACCES) return 3;
            return written.why.rfind(c.says, 0) == 0 ? 0 : 4;
        };
        if (!root) {
            EXPECT_EQ(attempt(), 0);
        } else {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // The group goes first: once the user is no longer root, the process may not
                // change its group.
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(77);
                // _exit and not exit, so that the child does not run the parent's exit handlers or
                // print its buffered output a second time.
                _exit(attempt());
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "root could not become nobody (65534)";
            EXPECT_EQ(WEXITSTATUS(status), 0) << "2: unread, 3: not refused, 4: why";
        }
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        EXPECT_EQ(bytesOf(file), kSample);
        EXPECT_EQ(names(), std::vector<std::string>{"stage.dat"});
    }
}

TEST_F(EditFolder, a_save_since_the_read_is_never_written_over) {
    // An editor's save of the same size (as within one clock tick), a longer one, and one
    // that replaced the file by a rename, as editors do.
    const std::string sameSize = std::string(kSample).replace(0, 2, "#/");
    const std::pair<std::string, bool> saves[] = {
        {sameSize, false}, {std::string(kSample) + "//more\n", false}, {sameSize, true}};
    for (const auto& [save, byRename] : saves) {
        put(file, kSample);
        DiskFile disk(file);
        ASSERT_EQ(disk.read(), "");
        EXPECT_EQ(disk.compare(), DiskFile::OnDisk::same);
        if (byRename) {
            put(dir + "/saved", save);
            // Puts a new inode under the old name, and takes "saved" out of the folder, so that
            // the listing below still holds one name.
            ASSERT_EQ(rename((dir + "/saved").c_str(), file.c_str()), 0);
        } else {
            put(file, save);
        }
        std::string why;
        EXPECT_EQ(disk.compare(&why), DiskFile::OnDisk::changed);
        EXPECT_EQ(why, file + " changed on disk since it was read");
        // The refusal has a status of its own, apart from failed, so a caller can tell a newer
        // save from a disk error and read the file again.
        const DiskFile::Written written = disk.write("Object,Sphere,0,0,5\n");
        EXPECT_EQ(written.status, DiskFile::Status::changedOnDisk);
        EXPECT_EQ(bytesOf(file), save);
        EXPECT_EQ(names(), std::vector<std::string>{"stage.dat"});
    }
}

// Ten versions with the last two equal make eight steps. In the runs of "a" the common start and
// common end overlap: "aaaa" is both the first four and the last four letters of "aaaaaa", so a
// step kept as a difference must not count them twice.
TEST(EditHistory, undo_gives_back_every_earlier_version_and_redo_goes_forward) {
    // Changes at the start, the end, the middle, growing, shrinking, to nothing and back.
    const std::vector<std::string> versions = {"abc\r\ndef\r\n",
                                               "Xabc\r\ndef\r\n",
                                               "Xabc\r\ndef\r\nY",
                                               "Xab\r\ndef\r\nY",
                                               "",
                                               "\xEF\xBB\xBF\x91\xe6",
                                               "aaaa",
                                               "aaaaaa",
                                               "aa",
                                               "aa"};
    History history(versions[0]);
    for (std::size_t v = 1; v < versions.size(); ++v) history.record(versions[v]);
    EXPECT_EQ(history.steps(), versions.size() - 2);  // the repeated last changes nothing
    std::vector<std::string> back;
    while (history.canUndo()) {
        // undone() shows what an undo would give without taking it, so the two have to agree at
        // every step.
        const std::string undone = history.undone();
        history.undo();
        EXPECT_EQ(history.current(), undone);
        back.push_back(history.current());
    }
    // The first undo leaves the final "aa" for "aaaaaa", version 7 of 0 to 9; the repeated "aa" is
    // not stopped at.
    EXPECT_EQ(back.front(), versions[versions.size() - 3]);
    EXPECT_EQ(history.current(), versions[0]);
    EXPECT_EQ(back.size(), versions.size() - 2);
    while (history.canRedo()) history.redo();
    EXPECT_EQ(history.current(), versions.back());
    // A step after undoing drops the steps undone.
    history.undo();
    history.record("new");
    EXPECT_FALSE(history.canRedo());
    history.undo();
    // The undo before "new" had gone back to version 7, so "new" was recorded on top of that one
    // and undoing it returns there.
    EXPECT_EQ(history.current(), versions[versions.size() - 3]);
}

TEST_F(EditFolder, edits_undo_and_redo_write_the_file_step_by_step) {
    const std::string start =
        "\xEF\xBB\xBF//stage\r\nStageName,\xE7\xAC\xAC\r\nObject,Sphere, +30,-0,5\r\n"
        "Object,Box,1,2,3,4,5";
    put(file, start);
    StageEditor editor(file);
    ASSERT_EQ(editor.open(), "");
    using Status = StageEditor::Outcome::Status;
    std::vector<std::string> versions = {start};
    // Applies one edit that must reach the disk, and keeps the file's bytes as the version later
    // undos and redos are compared with. The editor's rows must match them too, since the next
    // edit is built from those rows.
    const auto step = [&](const quenlith::edit::Edited& edited) {
        const StageEditor::Outcome outcome = editor.apply(edited);
        ASSERT_EQ(outcome.status, Status::written) << outcome.why;
        EXPECT_EQ(outcome.line, edited.line);
        versions.push_back(bytesOf(file));
        EXPECT_EQ(editor.rows().bytes(), versions.back());
    };
    step(quenlith::edit::moveObject(editor.rows(), 0, 31, 0));
    // Only X changes, with its blank and plus sign kept. Y is asked to be 0 and already reads as
    // 0, so its "-0" stays as written.
    EXPECT_EQ(versions.back(), std::string(start).replace(start.find(" +30"), 4, " +31"));
    step(quenlith::edit::resizeObject(editor.rows(), 1, {6, 7, 8}));
    step(quenlith::edit::duplicateObject(editor.rows(), 1, 10, 10));
    // Objects are numbered by their place among the rows, so with the sphere gone the resized box
    // becomes object 0 and its copy object 1.
    step(quenlith::edit::deleteObject(editor.rows(), 0));
    // The box already stands at 1,2, so nothing is written and no step is taken; a step here would
    // put every undo below one version behind.
    EXPECT_EQ(editor.apply(quenlith::edit::moveObject(editor.rows(), 0, 1, 2)).status,
              Status::unchanged);
    EXPECT_EQ(editor.rows().objects(), 2u);
    // A failed write takes no step.
    editor.fileForTesting().setFault([](DiskFile::Step) { return ENOSPC; });
    EXPECT_EQ(editor.undo().status, Status::failed);
    EXPECT_EQ(bytesOf(file), versions.back());
    editor.fileForTesting().setFault(nullptr);
    // Four edits made five versions, so this goes from version 3 down to 0. That the first undo
    // gives version 3 also shows the failed one above used up no step.
    for (std::size_t v = versions.size() - 1; v-- > 0;) {
        ASSERT_EQ(editor.undo().status, Status::written);
        EXPECT_TRUE(bytesOf(file) == versions[v]) << "undo to version " << v;
    }
    EXPECT_EQ(editor.undo().status, Status::unchanged);
    for (std::size_t v = 1; v < versions.size(); ++v) {
        ASSERT_EQ(editor.redo().status, Status::written);
        EXPECT_TRUE(bytesOf(file) == versions[v]) << "redo to version " << v;
    }
    // An editor's save meanwhile: the edit is not written, the save is read and kept, and
    // undo can still go back past it.
    const std::string saved = versions.back() + "\r\n//saved by an editor\r\n";
    put(file, saved);
    // The edit is built from rows that no longer match the disk. It is dropped, not merged, and
    // the editor takes up the saved bytes.
    EXPECT_EQ(editor.apply(quenlith::edit::moveObject(editor.rows(), 0, 50, 50)).status,
              Status::changedOnDisk);
    EXPECT_EQ(bytesOf(file), saved);
    EXPECT_EQ(editor.rows().bytes(), saved);
    // The outside save has become a step of the history, marked as not the editor's own, since
    // undoing it takes away someone else's changes. Redo brings them back.
    EXPECT_TRUE(editor.history().undoIsOutside());
    ASSERT_EQ(editor.undo().status, Status::written);
    EXPECT_EQ(bytesOf(file), versions.back());
    ASSERT_EQ(editor.redo().status, Status::written);
    EXPECT_EQ(bytesOf(file), saved);
}

}  // namespace
