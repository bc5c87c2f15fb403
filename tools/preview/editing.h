// Editing the stage file from the preview's picture: a drag moves the object under the pointer
// on the stage's plane, the wheel resizes it, keys copy and delete it and undo and redo; every
// edit is written to the file at once through tools/edit (atomically, never over a save the
// preview has not read) and the picture follows. Nothing here needs a window: the loop hands
// over the pointer's events and draws what decorate adds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preview/keys.h"
#include "preview/overlay.h"
#include "run/stage_run.h"

namespace quenlith::edit {
class StageEditor;
struct ObjectRow;
}  // namespace quenlith::edit

// (The editor is not included here: the window's code includes X11's headers, whose macros
// would rename its types.)
namespace quenlith::preview {

class Session;

// A press on an object, the pointer's moves after it and the release: where the object is
// taken, snapped to whole units. The point of the stage's plane under the pointer is given
// with each event (none where the pointer is off the plane: the object stays where it was),
// and the object moves as that point moves, so the point of it the pointer took stays under
// the pointer.
class Drag {
public:
    // A press that has not moved this many pixels either way is a click: it moves nothing.
    static constexpr int kSlack = 3;
    struct Place {
        std::int32_t x = 0, y = 0;
        bool operator==(const Place& other) const { return x == other.x && y == other.y; }
        bool operator!=(const Place& other) const { return !(*this == other); }
    };
    using PlanePoint = run::StageRun::PlanePoint;

    // Object `object`, standing at `from`, pressed at pixel (px, py) over `at`.
    void press(std::size_t object, Place from, int px, int py, std::optional<PlanePoint> at);
    // The pointer at (px, py) over `at`: the object's place when the press has become a
    // drag and the place changed with this move.
    std::optional<Place> move(int px, int py, std::optional<PlanePoint> at);
    // The place to write once released, when the press became a drag; the drag ends.
    std::optional<Place> release();
    // Ends the drag without a place to write (the file changed, or the edit was refused).
    void drop() { state_ = State::none; }

    bool pressed() const { return state_ != State::none; }
    bool dragging() const { return state_ == State::dragging; }
    std::size_t object() const { return object_; }
    Place from() const { return from_; }
    Place place() const { return place_; }

private:
    enum class State { none, pressed, dragging };
    State state_ = State::none;
    std::size_t object_ = 0;
    Place from_, place_;
    int pressX_ = 0, pressY_ = 0;
    std::optional<PlanePoint> grabbed_;  // the plane's point first under the pointer
};

// The wheel's size, by the modifiers held with it: every size, or one (Shift: the first, the
// width; Ctrl: the second, the height; Ctrl and Shift: the third, the depth). A shape with
// fewer sizes (a sphere's radius) grows its every size whatever is held.
std::size_t wheelSize(std::uint16_t modifiers);

// The editing lines of the preview's help.
std::string editingHelp();

class Editing {
public:
    // How far a copy stands from its object, in units along X and Y.
    static constexpr std::int32_t kCopyOffset = 20;

    explicit Editing(const std::string& path);
    ~Editing();

    // Reads the file for editing; the history starts here. Empty when read, else why.
    std::string open();
    bool opened() const { return opened_; }

    // The pointer's left button pressed, moved and released at (x, y) of the picture.
    KeyResult press(Session& session, int x, int y);
    KeyResult motion(Session& session, int x, int y);
    KeyResult release(Session& session, int x, int y);
    // The wheel over (x, y), `steps` away from the author (negative: towards), on the sizes
    // wheelSize names.
    KeyResult wheel(Session& session, int x, int y, int steps, std::size_t which);
    KeyResult duplicate(Session& session, int x, int y);
    KeyResult remove(Session& session, int x, int y);
    KeyResult undo(Session& session);
    KeyResult redo(Session& session);

    // The file's watch saw a save: whether the session is to read it again, which it need
    // not when the file holds the bytes the preview itself wrote and showed. A save by
    // another program drops a drag (said in *result).
    bool saved(Session& session, KeyResult* result);
    // The session read the file (after saved): editing goes on from what it holds now, the
    // other program's save a step of the history of its own.
    void read();

    // The picture to show: the session's, with a drag's place and the last edit's trouble
    // drawn on it when there are.
    const std::vector<std::uint32_t>& shown(Session& session);

    const Drag& drag() const { return drag_; }
    const std::string& notice() const { return notice_; }
    // Why the object cannot be edited, for the hover strip before any edit is tried; empty
    // when it can.
    std::string hoverNote(const Session& session, std::size_t object);
    edit::StageEditor& editor() { return *editor_; }

private:
    // The editable row of the object at (x, y), or null with *result saying why not.
    const edit::ObjectRow* editableAt(Session& session, int x, int y, KeyResult* result);
    // Why an edit of the object cannot be written, or empty.
    std::string whyNotEditable(const Session& session, std::size_t object);
    KeyResult refused(const std::string& why);
    // The file after an edit, undo or redo (editing.cpp).
    friend struct Settling;

    std::unique_ptr<edit::StageEditor> editor_;
    bool opened_ = false;
    Drag drag_;
    int pointerX_ = 0, pointerY_ = 0;  // the last move's, for the drag's place beside it
    // The session read the file after the editor last read or wrote it (the file's watch may
    // still tell of that write): a save that leaves the editor's bytes on disk is then shown.
    bool sessionCurrent_ = false;
    std::string notice_;  // the last edit's trouble, on the picture until the next press
    std::vector<std::uint32_t> shown_;
};

}  // namespace quenlith::preview
