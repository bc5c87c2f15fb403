// Undo and redo over a file's bytes. Each step keeps the one span of bytes it changed, before
// and after, so undoing it gives the bytes exactly as they were before it, for every step since
// the history began; a step taken after undoing drops the steps undone.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quenlith::edit {

class History {
public:
    explicit History(std::string start);

    const std::string& current() const { return current_; }
    // A step from the current bytes to `bytes` (a step that changes nothing is not taken).
    // `outside`: the change was not ours (an editor saved the file), kept so that undo can
    // still reach every version the file had, and say that it goes back past that save.
    void record(std::string bytes, bool outside = false);

    bool canUndo() const { return position_ > 0; }
    bool canRedo() const { return position_ < steps_.size(); }
    // Whether the step an undo (a redo) would take back (again) was not ours.
    bool undoIsOutside() const { return canUndo() && steps_[position_ - 1].outside; }
    bool redoIsOutside() const { return canRedo() && steps_[position_].outside; }
    // The bytes an undo or a redo would give; the current ones when there is none.
    std::string undone() const;
    std::string redone() const;
    // Takes the step back or forward (once its bytes are safely written).
    void undo();
    void redo();
    std::size_t steps() const { return steps_.size(); }
    std::size_t position() const { return position_; }  // steps taken and not undone

private:
    struct Step {
        std::size_t offset;
        std::string before, after;  // the bytes at `offset` on either side of the step
        bool outside;
    };
    static std::string applied(const std::string& bytes, std::size_t offset,
                               const std::string& from, const std::string& to);

    std::string current_;
    std::vector<Step> steps_;
    std::size_t position_ = 0;
};

}  // namespace quenlith::edit
