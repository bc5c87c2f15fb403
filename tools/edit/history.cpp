/*
 * Keeps the current bytes and a list of the spans that changed. position_ splits the list: steps
 * before it are applied, those from it on can be redone. record() cuts out the differing span, and
 * applied() swaps one side for the other.
 */
#include "edit/history.h"

#include <algorithm>
#include <utility>

namespace quenlith::edit {

History::History(std::string start) : current_(std::move(start)) {}

void History::record(std::string bytes, bool outside) {
    if (bytes == current_) return;
    // The span that differs: past the common start, before the common end.
    const std::size_t shorter = std::min(bytes.size(), current_.size());
    std::size_t head = 0;
    while (head < shorter && bytes[head] == current_[head]) ++head;
    // The tail must not overlap the head: from "aa" to "aaa", head is 2 and tail stays 0, giving
    // offset 2, before "" and after "a".
    std::size_t tail = 0;
    while (tail < shorter - head &&
           bytes[bytes.size() - 1 - tail] == current_[current_.size() - 1 - tail])
        ++tail;
    // Undone steps go first, since their offsets fit only the bytes they were recorded from.
    steps_.resize(position_);
    steps_.push_back({head, current_.substr(head, current_.size() - head - tail),
                      bytes.substr(head, bytes.size() - head - tail), outside});
    ++position_;
    current_ = std::move(bytes);
}

std::string History::applied(const std::string& bytes, std::size_t offset, const std::string& from,
                             const std::string& to) {
    std::string out;
    out.reserve(bytes.size() - from.size() + to.size());
    out.append(bytes, 0, offset).append(to).append(bytes, offset + from.size(), std::string::npos);
    return out;
}

std::string History::undone() const {
    if (!canUndo()) return current_;
    const Step& step = steps_[position_ - 1];
    return applied(current_, step.offset, step.after, step.before);
}

std::string History::redone() const {
    if (!canRedo()) return current_;
    const Step& step = steps_[position_];
    return applied(current_, step.offset, step.before, step.after);
}

void History::undo() {
    if (!canUndo()) return;
    current_ = undone();
    --position_;
}

void History::redo() {
    if (!canRedo()) return;
    current_ = redone();
    ++position_;
}

}  // namespace quenlith::edit
