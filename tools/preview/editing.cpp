/*
 * Turns pointer and key events on the preview's picture into edits of the stage file. Drag only
 * works out whole-unit places; Editing checks that the object can be edited, shows a drag on the
 * session's run and has the stage editor write the result. What came of a write, an undo or a redo
 * goes through Settling::settled, which brings picture, notice and printed text into line. Session
 * and editor each read the file for themselves, so after a save saved comes first, then the
 * session's reading, then read.
 */
#include "preview/editing.h"

#include <SDL_keycode.h>

#include <cmath>
#include <limits>

#include "edit/stage_editor.h"
#include "preview/session.h"
#include "run/shown_text.h"
#include "stage/stage.h"

namespace quenlith::preview {
namespace {

std::int32_t snapped(double value) {
    const double rounded = std::round(value);
    if (!(rounded > std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (!(rounded < std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

// The plane's point under pixel (x, y): through its centre.
std::optional<run::StageRun::PlanePoint> planeUnder(const Session& session, int x, int y) {
    if (session.run() == nullptr) return std::nullopt;
    return session.run()->planeAt(x + 0.5, y + 0.5);
}

std::string sizesText(const std::vector<std::int32_t>& sizes) {
    std::string out;
    for (std::int32_t size : sizes) out += (out.empty() ? "" : ", ") + std::to_string(size);
    return out;
}

}  // namespace

// The file after an edit, undo or redo: the picture read again, and what to say.
struct Settling {
    // A struct so that the header can name it as a friend: StageEditor is only declared there, so
    // its nested Outcome cannot be named.
    static KeyResult settled(Editing& editing, Session& session,
                             const edit::StageEditor::Outcome& outcome, const std::string& done);
};

void Drag::press(std::size_t object, Place from, int px, int py, std::optional<PlanePoint> at) {
    state_ = State::pressed;
    object_ = object;
    from_ = place_ = from;
    pressX_ = px;
    pressY_ = py;
    grabbed_ = at;
}

std::optional<Drag::Place> Drag::move(int px, int py, std::optional<PlanePoint> at) {
    if (state_ == State::none) return std::nullopt;
    if (state_ == State::pressed) {
        // Both ways must stay under 3 pixels: pressed at (50, 50), (52, 52) is still a click and
        // (53, 50) starts the drag.
        if (std::abs(px - pressX_) < kSlack && std::abs(py - pressY_) < kSlack) return std::nullopt;
        state_ = State::dragging;
    }
    // The state has changed by now even without a point, so the caller sees the drag begin and can
    // refuse it.
    if (!at) return std::nullopt;
    // Pressed off the plane: the object is taken from where the pointer first meets it.
    if (!grabbed_) grabbed_ = at;
    // Counted from the press, not from the last move, so rounding does not add up. From x 100,
    // grabbed at 10.2 and now at 13.9, 103.7 snaps to 104.
    const Place now{snapped(from_.x + (at->x - grabbed_->x)),
                    snapped(from_.y + (at->y - grabbed_->y))};
    if (now == place_) return std::nullopt;
    place_ = now;
    return place_;
}

std::optional<Drag::Place> Drag::release() {
    const bool dragged = state_ == State::dragging;
    state_ = State::none;
    if (!dragged) return std::nullopt;
    return place_;
}

std::size_t wheelSize(std::uint16_t modifiers) {
    const bool ctrl = (modifiers & KMOD_CTRL) != 0, shift = (modifiers & KMOD_SHIFT) != 0;
    if (ctrl && shift) return 2;
    if (ctrl) return 1;
    if (shift) return 0;
    return edit::kEverySize;
}

std::string editingHelp() {
    return "  drag an object to move it on the stage's plane (written to the file on release)\n"
           "  the wheel over an object: its sizes by 1 (with Shift the width only, with Ctrl\n"
           "    the height, with Ctrl+Shift the depth; a sphere's radius whatever is held)\n";
}

Editing::Editing(const std::string& path) : editor_(std::make_unique<edit::StageEditor>(path)) {}

// Defined here because unique_ptr needs the complete StageEditor to delete it, and the header only
// declares it.
Editing::~Editing() = default;

std::string Editing::open() {
    const std::string why = editor_->open();
    opened_ = why.empty();
    return why;
}

KeyResult Editing::refused(const std::string& why) {
    KeyResult result;
    notice_ = why;
    result.failed = why;
    return result;
}

// The order matters: there are rows to ask only once the file is open, which is tried again here
// after a failure. The object's number comes from the picture, so it is looked up in the rows only
// when both count the same objects.
std::string Editing::whyNotEditable(const Session& session, std::size_t object) {
    const std::string path = run::printable(editor_->file().path());
    if (!opened_ && !open().empty()) return "cannot edit " + path + ": it could not be read";
    // The picture and the rows are of one reading of the file, unless a save came between.
    if (session.run() == nullptr || session.run()->objectCount() != editor_->rows().objects())
        return "cannot edit " + path + " yet: the picture is not of the file as last read";
    const edit::ObjectRow* row = editor_->rows().object(object);
    if (row == nullptr) return "cannot edit " + path + ": no row makes that object";
    if (!row->editable())
        return path + ":" + std::to_string(row->line) + ": cannot be edited: " + row->whyNot;
    const std::string why = editor_->file().whyNotWritable();
    if (!why.empty()) return "cannot edit: " + why;
    return "";
}

std::string Editing::hoverNote(const Session& session, std::size_t object) {
    const edit::ObjectRow* row = opened_ ? editor_->rows().object(object) : nullptr;
    // The row is already the strip's first line: only the reason is said again.
    if (row != nullptr && !row->editable()) return "cannot be edited: " + row->whyNot;
    return whyNotEditable(session, object);
}

// Ends a drag under way first, so that its release cannot write a place after this edit. With no
// object under the pointer, *result stays empty and nothing is told.
const edit::ObjectRow* Editing::editableAt(Session& session, int x, int y, KeyResult* result) {
    drag_.drop();
    const std::optional<std::size_t> object = session.objectAt(x, y);
    if (!object) return nullptr;
    const std::string why = whyNotEditable(session, *object);
    if (!why.empty()) {
        *result = refused(why);
        return nullptr;
    }
    return editor_->rows().object(*object);
}

// Whether the object can be edited is not asked here, so a plain click on one that cannot stays
// quiet; motion asks.
KeyResult Editing::press(Session& session, int x, int y) {
    drag_.drop();
    notice_.clear();
    const std::optional<std::size_t> object = session.objectAt(x, y);
    if (!object || session.run()->stage() == nullptr) return KeyResult();
    const StageObject& shown = *session.run()->stage()->objects[*object];
    drag_.press(*object, {shown.x, shown.y}, x, y, planeUnder(session, x, y));
    return KeyResult();
}

KeyResult Editing::motion(Session& session, int x, int y) {
    if (!drag_.pressed()) return KeyResult();
    pointerX_ = x;
    pointerY_ = y;
    // Read before move, which may change the state: only the event that starts the drag finds
    // false here and true afterwards.
    const bool wasDragging = drag_.dragging();
    const std::optional<Drag::Place> place = drag_.move(x, y, planeUnder(session, x, y));
    // Asked once, when the press becomes a drag: an object that cannot be edited stays.
    if (!wasDragging && drag_.dragging()) {
        const std::string why = whyNotEditable(session, drag_.object());
        if (!why.empty()) {
            drag_.drop();
            return refused(why);
        }
        notice_.clear();
    }
    if (place) session.showPlaced(drag_.object(), place->x, place->y);
    return KeyResult();
}

KeyResult Editing::release(Session& session, int x, int y) {
    // Takes in the pixel of the release itself. A press that is not yet a drag stays a click,
    // however far off it is released.
    if (drag_.dragging()) motion(session, x, y);
    const std::size_t object = drag_.object();
    const std::optional<Drag::Place> place = drag_.release();
    if (!place) return KeyResult();
    return Settling::settled(
        *this, session,
        editor_->apply(edit::moveObject(editor_->rows(), object, place->x, place->y)),
        "moved to (" + std::to_string(place->x) + ", " + std::to_string(place->y) + ")");
}

KeyResult Editing::wheel(Session& session, int x, int y, int steps, std::size_t which) {
    KeyResult result;
    const edit::ObjectRow* row = editableAt(session, x, y, &result);
    if (row == nullptr || steps == 0) return result;
    // An index the shape lacks means every size: Ctrl gives 1, and for a sphere's single size 1 <
    // 1 fails, so the radius grows.
    const std::vector<std::int32_t> sizes =
        edit::grownSizes(*row, steps, which < row->sizes() ? which : edit::kEverySize);
    return Settling::settled(
        *this, session, editor_->apply(edit::resizeObject(editor_->rows(), row->object, sizes)),
        "sizes " + sizesText(sizes));
}

KeyResult Editing::duplicate(Session& session, int x, int y) {
    KeyResult result;
    const edit::ObjectRow* row = editableAt(session, x, y, &result);
    if (row == nullptr) return result;
    // Copied before the edit: the order in which the arguments below are evaluated is not fixed,
    // so apply could run before the text is made.
    const std::size_t line = row->line;
    return Settling::settled(*this, session,
                             editor_->apply(edit::duplicateObject(editor_->rows(), row->object,
                                                                  kCopyOffset, kCopyOffset)),
                             "a copy of line " + std::to_string(line));
}

KeyResult Editing::remove(Session& session, int x, int y) {
    KeyResult result;
    const edit::ObjectRow* row = editableAt(session, x, y, &result);
    if (row == nullptr) return result;
    return Settling::settled(*this, session,
                             editor_->apply(edit::deleteObject(editor_->rows(), row->object)),
                             "deleted");
}

// Does not try to open the file, as an edit does: the history starts at open, so there would be
// nothing to undo.
KeyResult Editing::undo(Session& session) {
    drag_.drop();
    if (!opened_) return refused("cannot undo: the file could not be read");
    // Asked before undo() moves the history on; as part of the text argument below, it could be
    // asked too late.
    const bool outside = editor_->history().undoIsOutside();
    return Settling::settled(*this, session, editor_->undo(),
                             outside ? "undone: back before a save by another program" : "undone");
}

KeyResult Editing::redo(Session& session) {
    drag_.drop();
    if (!opened_) return refused("cannot redo: the file could not be read");
    const bool outside = editor_->history().redoIsOutside();
    return Settling::settled(*this, session, editor_->redo(),
                             outside ? "redone: the save by another program again" : "redone");
}

KeyResult Settling::settled(Editing& editing, Session& session,
                            const edit::StageEditor::Outcome& outcome, const std::string& done) {
    using Status = edit::StageEditor::Outcome::Status;
    KeyResult result;
    const edit::StageEditor& editor = *editing.editor_;
    const std::string path = run::printable(editor.file().path());
    switch (outcome.status) {
        case Status::written:
            editing.notice_.clear();
            // The file holds the edit: the picture and the findings are the file's. Read
            // here, since through a link the file written may be in a folder not watched.
            result.reread = session.reload();
            // Set after the reading: when the watch tells of this write, saved can then see that
            // the picture already shows it.
            editing.sessionCurrent_ = true;
            // Gives the path, then for example ":12: moved to (40, 25) (step 3 of 3)". The line
            // number is left out unless it is above 0.
            result.said = path + (outcome.line > 0 ? ":" + std::to_string(outcome.line) : "") +
                          ": " + done + " (step " + std::to_string(editor.history().position()) +
                          " of " + std::to_string(editor.history().steps()) + ")";
            return result;
        case Status::unchanged:
            if (!outcome.why.empty()) result.said = path + ": " + outcome.why;
            return result;
        case Status::refused:
            return editing.refused(outcome.why);
        case Status::changedOnDisk:
            // Read again by the editor: the picture shows the other program's save.
            result = editing.refused(outcome.why);
            result.reread = session.reload();
            editing.sessionCurrent_ = true;
            return result;
        case Status::failed:
            break;
    }
    // The file is as it was; so is the picture again (a drag showed the object moved).
    result = editing.refused("not written: " + outcome.why);
    // What reload returns is not put in reread: the file did not change, so its findings are not
    // told again.
    session.reload();
    editing.sessionCurrent_ = true;
    return result;
}

// True when the session is to read the file. Equal bytes alone do not make it false: outside a
// drag the picture must also be newer than the editor's last read or write, with no problem and
// nothing held.
bool Editing::saved(Session& session, KeyResult* result) {
    const bool current = opened_ && editor_->file().compare() == edit::DiskFile::OnDisk::same;
    // The file holds what the editor holds: the preview's own write (shown already), or a
    // touch during a drag (whose picture a reading would throw away).
    if (current &&
        (drag_.pressed() || (sessionCurrent_ && session.problem().empty() && !session.held())))
        return false;
    // A press still on here means the editor's bytes are not known to match the disk. One that is
    // not yet a drag is dropped without a word, as nothing had moved.
    if (drag_.pressed()) {
        const bool dragging = drag_.dragging();
        drag_.drop();
        if (dragging) {
            notice_ = run::printable(editor_->file().path()) +
                      " changed on disk: read again, the drag is dropped";
            result->failed = notice_;
        }
    }
    return true;
}

// The editor reads after the session here, so a save between the two could be in the editor but
// not in the picture. With the flag cleared, saved asks for another reading even when the bytes
// match.
void Editing::read() {
    sessionCurrent_ = false;
    if (!opened_) {
        open();
        return;
    }
    if (editor_->file().compare() == edit::DiskFile::OnDisk::changed) editor_->reload();
}

const std::vector<std::uint32_t>& Editing::shown(Session& session) {
    const std::vector<std::uint32_t>& picture = session.picture();
    const bool moving = drag_.dragging() && session.run() != nullptr;
    // The session's face, not one more of the same.
    TextPainter& painter = session.textPainter();
    if ((!moving && notice_.empty()) || !painter.ready()) {
        // Swapped with an empty vector to give the memory back; clear() would keep the capacity of
        // a whole picture.
        std::vector<std::uint32_t>().swap(shown_);
        return picture;
    }
    // Drawn on a copy, so the session's picture stays free of text. The next call overwrites or
    // frees the buffer returned here.
    shown_ = picture;
    Canvas canvas{shown_.data(), kBackBufferWidth, kBackBufferHeight};
    const int step = painter.lineHeight();
    if (moving) {
        // The place beside the pointer, on a shade that keeps it legible.
        const std::string text =
            "(" + std::to_string(drag_.place().x) + ", " + std::to_string(drag_.place().y) + ")";
        const int left = std::clamp(pointerX_ + 16, 0, kBackBufferWidth - 120);
        const int top = std::clamp(pointerY_ + 12, 0, kBackBufferHeight - step - 4);
        // The shade allows 8 pixels a character and 3 more at each side: "(40, 25)" has 8
        // characters, so with left at 56 it runs from 53 to 123.
        canvas.fill(left - 3, top - 1, left + 8 * static_cast<int>(text.size()) + 3, top + step + 1,
                    0xFF000000, 176);
        painter.draw(canvas, left, top, text, 0xFFFFFFFF, kBackBufferWidth - 2);
    }
    if (!notice_.empty()) {
        // Above the foot of the picture, where the row under the pointer may be shown.
        const int top = kBackBufferHeight - 3 * step - 4;
        // With a line height of 16, top is 52 pixels above the foot and the band spans from 54 to
        // 34 above it.
        canvas.fill(0, top - 2, kBackBufferWidth, top + step + 2, 0xFF000000, 176);
        painter.draw(canvas, 4, top, notice_, 0xFFFF6060, kBackBufferWidth - 4);
    }
    return shown_;
}

// The session's hooks for editing (session.h).

std::optional<std::size_t> Session::objectAt(int x, int y) {
    if (picker_ == nullptr || run_ == nullptr) return std::nullopt;
    const std::optional<std::size_t> object = picker_->objectAt(x, y);
    // Editing::press indexes the stage's objects with this number, so one past the run's count
    // must not get out.
    if (!object || *object >= run_->objectCount()) return std::nullopt;
    return object;
}

void Session::showPlaced(std::size_t object, int x, int y) {
    if (run_ == nullptr) return;
    run_->placeAndRedraw(object, x, y);
    // The outline is of the object where it stood.
    picked_.reset();
    frameMoved();
}

}  // namespace quenlith::preview
