/*
 * Puts computed edits on disk and keeps the rows and the history in step with the file. apply,
 * undo and redo pass whole-file bytes to written, which rebuilds the rows after a successful
 * write; only then does the caller move the history. The rows become a new object each time, so a
 * reference or row pointer taken from rows() must not be kept across these calls, open or reload.
 */
#include "edit/stage_editor.h"

#include <utility>

namespace quenlith::edit {

// Empty rows and history stand in until open(), so that rows() and history() have something to
// refer to.
StageEditor::StageEditor(std::string path)
    : file_(std::move(path)), rows_(new StageRows("")), history_(new History("")) {}

std::string StageEditor::open() {
    const std::string why = file_.read();
    if (!why.empty()) return why;
    rows_ = std::make_unique<StageRows>(file_.bytes());
    history_ = std::make_unique<History>(file_.bytes());
    return "";
}

std::string StageEditor::reload() {
    const std::string why = file_.read();
    if (!why.empty()) return why;
    rows_ = std::make_unique<StageRows>(file_.bytes());
    history_->record(file_.bytes(), true);
    return "";
}

StageEditor::Outcome StageEditor::written(std::string bytes, std::size_t line, std::size_t object) {
    const DiskFile::Written result = file_.write(bytes);
    switch (result.status) {
        case DiskFile::Status::written:
            rows_ = std::make_unique<StageRows>(bytes);
            return {Outcome::Status::written, "", line, object};
        // The edit was computed from bytes the file no longer holds, so it is dropped. The status
        // stays changedOnDisk even when reading again fails, with that failure as `why`.
        case DiskFile::Status::changedOnDisk: {
            const std::string why = reload();
            return {Outcome::Status::changedOnDisk,
                    why.empty() ? result.why + ": read again, the edit was not written" : why};
        }
        case DiskFile::Status::failed:
            break;
    }
    return {Outcome::Status::failed, result.why};
}

StageEditor::Outcome StageEditor::apply(const Edited& edited) {
    // Tested before `changed`, which is false for a refusal too and would hide the reason.
    if (!edited.done()) return {Outcome::Status::refused, edited.why};
    if (!edited.changed) return {Outcome::Status::unchanged, "", edited.line, edited.object};
    Outcome outcome = written(edited.bytes, edited.line, edited.object);
    if (outcome.status == Outcome::Status::written) history_->record(edited.bytes);
    return outcome;
}

StageEditor::Outcome StageEditor::undo() {
    if (!history_->canUndo()) return {Outcome::Status::unchanged, "nothing to undo"};
    Outcome outcome = written(history_->undone(), 0, kNoObject);
    if (outcome.status == Outcome::Status::written) history_->undo();
    return outcome;
}

StageEditor::Outcome StageEditor::redo() {
    if (!history_->canRedo()) return {Outcome::Status::unchanged, "nothing to redo"};
    Outcome outcome = written(history_->redone(), 0, kNoObject);
    if (outcome.status == Outcome::Status::written) history_->redo();
    return outcome;
}

}  // namespace quenlith::edit
