#include "record/frame.h"

#include <algorithm>
#include <cstring>

namespace quenlith::record {
namespace {

bool sameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
    return sameBits(a, b);
}

// The followed frame's records are read only through this: an index past the end (a count
// gone wrong) finds nothing, never what lies beyond.
template <class T>
const T* within(const std::vector<T>& records, std::size_t index) {
    return index < records.size() ? &records[index] : nullptr;
}

// The first `count` of `from`, or all of them should `count` be more.
template <class T>
void assignFirst(std::vector<T>& to, const std::vector<T>& from, std::size_t count) {
    to.assign(from.begin(),
              from.begin() + static_cast<std::ptrdiff_t>(std::min(count, from.size())));
}

// Whether `held` has `length` more bytes from `at`, equal to `bytes`.
bool sameBytes(const std::vector<std::uint8_t>& held, std::size_t at, const std::uint8_t* bytes,
               std::size_t length) {
    return at <= held.size() && held.size() - at >= length &&
           (length == 0 || std::memcmp(held.data() + at, bytes, length) == 0);
}

}  // namespace

bool operator==(const ClearWork& a, const ClearWork& b) {
    return a.color == b.color && a.depth == b.depth && a.argb == b.argb &&
           std::memcmp(&a.z, &b.z, sizeof(float)) == 0 && a.left == b.left && a.top == b.top &&
           a.right == b.right && a.bottom == b.bottom;
}

bool operator==(const MaskWork& a, const MaskWork& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.pitch == b.pitch && a.argb == b.argb && a.clipLeft == b.clipLeft &&
           a.clipTop == b.clipTop && a.clipRight == b.clipRight && a.clipBottom == b.clipBottom &&
           a.state == b.state && a.offset == b.offset;
}

bool operator==(const Command& a, const Command& b) {
    return a.kind == b.kind && a.index == b.index;
}

// Consecutive draws mostly differ only in their world transform: they share the rest.
std::size_t Frame::stateOf(const DeviceState& state, bool changed) {
    if (states_.empty() || (changed && !sameButWorld(states_.back(), state)))
        states_.push_back(state);
    return states_.size() - 1;
}

Frame::Sizes Frame::sizes() const {
    return {commands_.size(), clears_.size(),     draws_.size(),    masks_.size(),
            states_.size(),   stripBytes_.size(), maskBytes_.size()};
}

void Frame::clear(const ClearWork& work) {
    if (followed_ != nullptr && repeatsClear(work)) return;
    startStoring();
    commands_.push_back({Command::Clear, clears_.size()});
    shortcuts_.push_back({});
    clears_.push_back(work);
}

void Frame::strip(const DeviceState& state, bool changed, const std::uint8_t* data,
                  std::size_t stride, std::size_t triangleCount) {
    if (followed_ != nullptr && repeatsStrip(state, changed, data, stride, triangleCount)) return;
    startStoring();
    // The caller's vertices may be gone before the frame is drawn.
    DrawWork work = {};
    work.kind = DrawWork::Strip;
    work.state = stateOf(state, changed);
    work.world = state.world;
    work.triangleCount = triangleCount;
    work.offset = stripBytes_.size();
    work.stride = stride;
    stripBytes_.insert(stripBytes_.end(), data, data + stride * (triangleCount + 2));
    commands_.push_back({Command::Draw, draws_.size()});
    shortcuts_.push_back({});
    draws_.push_back(std::move(work));
}

void Frame::mesh(const DeviceState& state, bool changed,
                 const std::shared_ptr<MeshGeometry>& geometry) {
    if (followed_ != nullptr && repeatsMesh(state, changed, *geometry)) return;
    startStoring();
    DrawWork work = {};
    work.kind = DrawWork::Mesh;
    const std::size_t statesBefore = states_.size();
    work.state = stateOf(state, changed);
    // Drawn with the state before it: a repeat with nothing changed but the world has it too.
    const bool shared = states_.size() == statesBefore;
    shortcuts_.push_back(shared ? shortcutOf(geometry.get(), state.world) : Shortcut{});
    work.world = state.world;
    work.vertexCount = geometry->vertices.size();
    work.triangleCount = geometry->indices.size() / 3;
    work.geometry = geometry;  // kept alive until the frame is dropped
    commands_.push_back({Command::Draw, draws_.size()});
    draws_.push_back(std::move(work));
}

void Frame::mask(const DeviceState& state, bool changed, const MaskWork& work,
                 const std::uint8_t* bytes) {
    if (followed_ != nullptr && repeatsMask(state, changed, work, bytes)) return;
    startStoring();
    // Copied: the caller's glyph may be gone before the frame is drawn.
    MaskWork copy = work;
    copy.state = stateOf(state, changed);
    copy.offset = maskBytes_.size();
    maskBytes_.insert(maskBytes_.end(), bytes,
                      bytes + static_cast<std::size_t>(work.pitch) * work.height);
    commands_.push_back({Command::Mask, masks_.size()});
    shortcuts_.push_back({});
    masks_.push_back(copy);
}

Frame::Shortcut Frame::shortcutOf(const MeshGeometry* geometry, const D3DMATRIX& world) {
    const Shortcut s = {geometry, world._41, world._42, world._43};
    return sameBits(s.world(), world) ? s : Shortcut{};
}

void Frame::reset() {
    commands_.clear();
    shortcuts_.clear();
    clears_.clear();
    draws_.clear();
    masks_.clear();
    states_.clear();
    stripBytes_.clear();
    maskBytes_.clear();
    whole_ = true;
    expecting_ = false;
    followed_ = nullptr;
    followedShortcut_ = nullptr;
    followedShortcuts_ = 0;
    repeatedSoFar_ = {};
}

void Frame::follow(const Frame& last) {
    followed_ = &last;
    followedShortcut_ = last.shortcuts_.data();
    followedShortcuts_ = last.shortcuts_.size();
    repeatedSoFar_ = {};
}

void Frame::expectAsMuchAs(const Frame& last) {
    expected_ = {last.commands_.capacity(), last.clears_.capacity(), last.draws_.capacity(),
                 last.masks_.capacity(),    last.states_.capacity(), last.stripBytes_.capacity(),
                 last.maskBytes_.capacity()};
    expecting_ = true;
}

void Frame::takeExpectedRoom() {
    expecting_ = false;
    const Sizes& n = expected_;
    commands_.reserve(n.commands);
    shortcuts_.reserve(n.commands);
    clears_.reserve(n.clears);
    draws_.reserve(n.draws);
    masks_.reserve(n.masks);
    states_.reserve(n.states);
    stripBytes_.reserve(n.stripBytes);
    maskBytes_.reserve(n.maskBytes);
}

void Frame::startStoring() {
    if (expecting_) takeExpectedRoom();
    stopFollowing();
}

void Frame::stopFollowing() {
    if (followed_ == nullptr) return;
    if (expecting_ && repeatedSoFar_.commands > 0) takeExpectedRoom();
    const Frame& f = *followed_;
    const Sizes& n = repeatedSoFar_;
    assignFirst(commands_, f.commands_, n.commands);
    assignFirst(shortcuts_, f.shortcuts_, n.commands);
    assignFirst(clears_, f.clears_, n.clears);
    assignFirst(draws_, f.draws_, n.draws);
    assignFirst(masks_, f.masks_, n.masks);
    assignFirst(states_, f.states_, n.states);
    assignFirst(stripBytes_, f.stripBytes_, n.stripBytes);
    assignFirst(maskBytes_, f.maskBytes_, n.maskBytes);
    followed_ = nullptr;
    followedShortcut_ = nullptr;
    followedShortcuts_ = 0;
}

bool Frame::startsFromClear(int width, int height, bool depth) const {
    if (commands_.empty() || commands_.front().kind != Command::Clear) return false;
    const ClearWork* first = within(clears_, commands_.front().index);
    if (first == nullptr) return false;
    const ClearWork& c = *first;
    return c.color && (c.depth || !depth) && c.left == 0 && c.top == 0 && c.right == width &&
           c.bottom == height;
}

bool Frame::commandAt(std::size_t position, const Command& command) const {
    const Command* held = within(commands_, position);
    return held != nullptr && *held == command;
}

bool Frame::repeated(const Frame& last) const {
    return followed_ == &last && repeatedSoFar_ == last.sizes();
}

// Whether a draw or mask recorded now with `state` would get, as stateOf gives it, the state
// the followed frame's record gave it (`theirs`): the last one repeated so far, or the next
// one, which must then hold the very same bytes (and is moved past).
bool Frame::repeatsChangedState(const DeviceState& state, bool changed, std::size_t theirs,
                                Sizes& at) const {
    const std::vector<DeviceState>& states = followed_->states_;
    const DeviceState* last = at.states > 0 ? within(states, at.states - 1) : nullptr;
    if (last != nullptr && (!changed || sameButWorld(*last, state))) return theirs + 1 == at.states;
    const DeviceState* next = within(states, at.states);
    if (next == nullptr || theirs != at.states ||
        std::memcmp(next, &state, sizeof(DeviceState)) != 0)
        return false;
    ++at.states;
    return true;
}

bool Frame::repeatsClear(const ClearWork& work) {
    const Frame& f = *followed_;
    Sizes& at = repeatedSoFar_;
    const ClearWork* theirs = within(f.clears_, at.clears);
    if (!f.commandAt(at.commands, {Command::Clear, at.clears}) || theirs == nullptr ||
        !(*theirs == work))
        return false;
    ++at.commands, ++at.clears;
    return true;
}

bool Frame::repeatsStrip(const DeviceState& state, bool changed, const std::uint8_t* data,
                         std::size_t stride, std::size_t triangleCount) {
    const Frame& f = *followed_;
    Sizes& at = repeatedSoFar_;  // moved by repeatsState only when it holds, and it is last
    const DrawWork* d = within(f.draws_, at.draws);
    if (!f.commandAt(at.commands, {Command::Draw, at.draws}) || d == nullptr) return false;
    const std::size_t length = stride * (triangleCount + 2);
    if (d->kind != DrawWork::Strip || d->offset != at.stripBytes || d->stride != stride ||
        d->triangleCount != triangleCount ||
        !sameBytes(f.stripBytes_, at.stripBytes, data, length) ||
        !repeatsState(state, changed, d->state, at))
        return false;
    ++at.commands, ++at.draws;
    at.stripBytes += length;
    return true;
}

// A mesh by its geometry alone, the very one the followed frame holds: geometry a recorded
// frame holds is never written again (a lock for writing gives the mesh a fresh copy), so the
// same geometry is the same contents, sizes and all; the pointer is in the record, and
// nothing in the geometry need be read (a cache miss a draw at rest).
bool Frame::repeatsMesh(const DeviceState& state, bool changed, const MeshGeometry& geometry) {
    const Frame& f = *followed_;
    Sizes& at = repeatedSoFar_;  // moved by repeatsState only when it holds, and it is last
    const DrawWork* d = within(f.draws_, at.draws);
    if (!f.commandAt(at.commands, {Command::Draw, at.draws}) || d == nullptr) return false;
    if (d->kind != DrawWork::Mesh || d->geometry.get() != &geometry ||
        !sameMatrix(d->world, state.world) || !repeatsState(state, changed, d->state, at))
        return false;
    ++at.commands, ++at.draws;
    return true;
}

bool Frame::repeatsMask(const DeviceState& state, bool changed, const MaskWork& work,
                        const std::uint8_t* bytes) {
    const Frame& f = *followed_;
    Sizes& at = repeatedSoFar_;  // moved by repeatsState only when it holds, and it is last
    const MaskWork* theirs = within(f.masks_, at.masks);
    if (!f.commandAt(at.commands, {Command::Mask, at.masks}) || theirs == nullptr) return false;
    MaskWork expected = work;
    expected.state = theirs->state;  // compared below, as stateOf would give it
    expected.offset = at.maskBytes;
    const std::size_t length = static_cast<std::size_t>(work.pitch) * work.height;
    if (!(*theirs == expected) || !sameBytes(f.maskBytes_, at.maskBytes, bytes, length) ||
        !repeatsState(state, changed, theirs->state, at))
        return false;
    ++at.commands, ++at.masks;
    at.maskBytes += length;
    return true;
}

}  // namespace quenlith::record
