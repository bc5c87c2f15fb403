// One stage file being edited from the picture: its bytes on disk, its object rows and the
// history of the edits. Every edit, undo and redo is written to the file at once (DiskFile:
// atomically, and never over a save the editor has not read); the history takes a step only
// once its bytes are on disk, so the file and the history agree.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "edit/disk_file.h"
#include "edit/history.h"
#include "edit/row_edits.h"
#include "edit/stage_rows.h"

namespace quenlith::edit {

class StageEditor {
public:
    explicit StageEditor(std::string path);

    // Reads the file; empty when read, else why. The history starts from these bytes.
    std::string open();
    // The file changed on disk (an editor saved it): read it again, the change a step of the
    // history of its own (History::record's `outside`). Empty when read, else why.
    std::string reload();

    const StageRows& rows() const { return *rows_; }
    const History& history() const { return *history_; }
    const DiskFile& file() const { return file_; }

    struct Outcome {
        enum class Status {
            written,        // the file holds the new bytes
            unchanged,      // nothing to write (an object moved where it was; nothing to undo)
            refused,        // the edit cannot be made (a row not editable): `why`
            changedOnDisk,  // the file changed since it was read: read again, nothing written
            failed,         // the write failed, the file is as it was: `why`
        };
        Status status;
        std::string why;
        std::size_t line = 0;            // the row's line afterwards, for an edit
        std::size_t object = kNoObject;  // its object index afterwards
        bool ok() const { return status == Status::written || status == Status::unchanged; }
    };
    // Writes an edit made of rows() (moveObject and the others).
    Outcome apply(const Edited& edited);
    Outcome undo();
    Outcome redo();

    // For tests: a failure planted in the writes (DiskFile::setFault).
    DiskFile& fileForTesting() { return file_; }

private:
    Outcome written(std::string bytes, std::size_t line, std::size_t object);

    DiskFile file_;
    std::unique_ptr<StageRows> rows_;
    std::unique_ptr<History> history_;
};

}  // namespace quenlith::edit
