#include "record/frame.h"

#include <algorithm>
#include <cstring>

namespace quenlith::record {
namespace {

// A frame is recorded whole, so that one that repeats the last can be kept at any size; only
// past this many commands (tens of megabytes of records) is it drawn at once and recording
// goes on into a fresh one, so that memory stays bounded for any stage.
constexpr std::size_t kFullCommands = 1 << 18;

bool sameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
    return sameBits(a, b);
}

// Whether `held` has `length` more bytes from `at`, equal to `bytes`.
bool sameBytes(const std::vector<std::uint8_t>& held, std::size_t at, const std::uint8_t* bytes,
               std::size_t length) {
    return held.size() - at >= length &&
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
           a.options == b.options && a.offset == b.offset;
}

bool operator==(const Command& a, const Command& b) {
    return a.kind == b.kind && a.index == b.index;
}

// Consecutive draws mostly differ only in their world transform: they share the rest.
std::size_t Frame::stateOf(const DeviceState& state, bool changed) {
    if (states_.empty() || (changed && !sameButWorld(states_.back(), state))) {
        states_.push_back(state);
        stateOptions_.push_back(rasterOptions(state));
    }
    return states_.size() - 1;
}

Frame::Sizes Frame::sizes() const {
    return {commands_.size(), clears_.size(),     draws_.size(),    masks_.size(),
            states_.size(),   stripBytes_.size(), maskBytes_.size()};
}

void Frame::clear(const ClearWork& work) {
    if (followed_ != nullptr && repeatsClear(work)) return;
    stopFollowing();
    commands_.push_back({Command::Clear, clears_.size()});
    clears_.push_back(work);
}

void Frame::strip(const DeviceState& state, bool changed, const std::uint8_t* data,
                  std::size_t stride, std::size_t triangleCount) {
    if (followed_ != nullptr && repeatsStrip(state, changed, data, stride, triangleCount)) return;
    stopFollowing();
    // The caller's vertices may be gone before the frame is drawn.
    DrawWork work = {};
    work.kind = DrawWork::Strip;
    work.state = stateOf(state, changed);
    work.world = state.world;
    work.options = stateOptions_[work.state];
    work.triangleCount = triangleCount;
    work.offset = stripBytes_.size();
    work.stride = stride;
    stripBytes_.insert(stripBytes_.end(), data, data + stride * (triangleCount + 2));
    commands_.push_back({Command::Draw, draws_.size()});
    draws_.push_back(std::move(work));
}

void Frame::mesh(const DeviceState& state, bool changed,
                 const std::shared_ptr<const MeshGeometry>& geometry) {
    if (followed_ != nullptr && repeatsMesh(state, changed, *geometry)) return;
    stopFollowing();
    DrawWork work = {};
    work.kind = DrawWork::Mesh;
    work.state = stateOf(state, changed);
    work.world = state.world;
    work.options = stateOptions_[work.state];
    work.version = geometry->version;
    work.vertexCount = geometry->vertices.size();
    work.triangleCount = geometry->indices.size() / 3;
    work.geometry = geometry;  // kept alive until the frame is dropped
    commands_.push_back({Command::Draw, draws_.size()});
    draws_.push_back(std::move(work));
}

void Frame::mask(const DeviceState& state, const MaskWork& work, const std::uint8_t* bytes) {
    // Copied: the caller's glyph may be gone before the frame is drawn.
    MaskWork copy = work;
    copy.options = rasterOptions(state);
    if (followed_ != nullptr && repeatsMask(copy, bytes)) return;
    stopFollowing();
    copy.offset = maskBytes_.size();
    maskBytes_.insert(maskBytes_.end(), bytes,
                      bytes + static_cast<std::size_t>(work.pitch) * work.height);
    commands_.push_back({Command::Mask, masks_.size()});
    masks_.push_back(copy);
}

bool Frame::full() const {
    return commands_.size() >= kFullCommands;
}

void Frame::reset() {
    commands_.clear();
    clears_.clear();
    draws_.clear();
    masks_.clear();
    states_.clear();
    stateOptions_.clear();
    stripBytes_.clear();
    maskBytes_.clear();
    whole_ = true;
    followed_ = nullptr;
    repeatedSoFar_ = {};
}

void Frame::follow(const Frame& last) {
    followed_ = &last;
    repeatedSoFar_ = {};
}

void Frame::stopFollowing() {
    if (followed_ == nullptr) return;
    const Frame& f = *followed_;
    const Sizes& n = repeatedSoFar_;
    commands_.assign(f.commands_.begin(), f.commands_.begin() + n.commands);
    clears_.assign(f.clears_.begin(), f.clears_.begin() + n.clears);
    draws_.assign(f.draws_.begin(), f.draws_.begin() + n.draws);
    masks_.assign(f.masks_.begin(), f.masks_.begin() + n.masks);
    states_.assign(f.states_.begin(), f.states_.begin() + n.states);
    stateOptions_.assign(f.stateOptions_.begin(), f.stateOptions_.begin() + n.states);
    stripBytes_.assign(f.stripBytes_.begin(), f.stripBytes_.begin() + n.stripBytes);
    maskBytes_.assign(f.maskBytes_.begin(), f.maskBytes_.begin() + n.maskBytes);
    followed_ = nullptr;
}

bool Frame::startsFromClear(int width, int height, bool depth) const {
    if (commands_.empty() || commands_.front().kind != Command::Clear) return false;
    const ClearWork& c = clears_[commands_.front().index];
    return c.color && (c.depth || !depth) && c.left == 0 && c.top == 0 && c.right == width &&
           c.bottom == height;
}

bool Frame::commandAt(std::size_t position, const Command& command) const {
    return position < commands_.size() && commands_[position] == command;
}

bool Frame::repeated(const Frame& last) const {
    return followed_ == &last && repeatedSoFar_ == last.sizes();
}

// The state a draw would be recorded with, as stateOf gives it: the followed frame's last one,
// or its next one, which must then hold the very same bytes.
bool Frame::repeatsState(const DeviceState& state, bool changed, Sizes& at) const {
    const std::vector<DeviceState>& states = followed_->states_;
    if (at.states > 0 && (!changed || sameButWorld(states[at.states - 1], state))) return true;
    if (at.states == states.size() ||
        std::memcmp(&states[at.states], &state, sizeof(DeviceState)) != 0)
        return false;
    ++at.states;
    return true;
}

bool Frame::repeatsClear(const ClearWork& work) {
    const Frame& f = *followed_;
    Sizes& at = repeatedSoFar_;
    if (!f.commandAt(at.commands, {Command::Clear, at.clears}) || !(f.clears_[at.clears] == work))
        return false;
    ++at.commands, ++at.clears;
    return true;
}

// A draw's raster options follow from its state's render states, so a repeated state repeats
// them too.
bool Frame::repeatsStrip(const DeviceState& state, bool changed, const std::uint8_t* data,
                         std::size_t stride, std::size_t triangleCount) {
    const Frame& f = *followed_;
    Sizes at = repeatedSoFar_;
    if (!f.commandAt(at.commands, {Command::Draw, at.draws})) return false;
    const DrawWork& d = f.draws_[at.draws];
    const std::size_t length = stride * (triangleCount + 2);
    if (d.kind != DrawWork::Strip || d.offset != at.stripBytes || d.stride != stride ||
        d.triangleCount != triangleCount ||
        !sameBytes(f.stripBytes_, at.stripBytes, data, length) ||
        !repeatsState(state, changed, at) || d.state != at.states - 1)
        return false;
    ++at.commands, ++at.draws;
    at.stripBytes += length;
    repeatedSoFar_ = at;
    return true;
}

// A mesh by its geometry's version alone (equal versions mean equal contents, sizes and all):
// locking it for writing gives it a new one.
bool Frame::repeatsMesh(const DeviceState& state, bool changed, const MeshGeometry& geometry) {
    const Frame& f = *followed_;
    Sizes at = repeatedSoFar_;
    if (!f.commandAt(at.commands, {Command::Draw, at.draws})) return false;
    const DrawWork& d = f.draws_[at.draws];
    if (d.kind != DrawWork::Mesh || d.version != geometry.version ||
        !sameMatrix(d.world, state.world) || !repeatsState(state, changed, at) ||
        d.state != at.states - 1)
        return false;
    ++at.commands, ++at.draws;
    repeatedSoFar_ = at;
    return true;
}

bool Frame::repeatsMask(const MaskWork& copy, const std::uint8_t* bytes) {
    const Frame& f = *followed_;
    Sizes& at = repeatedSoFar_;
    if (!f.commandAt(at.commands, {Command::Mask, at.masks})) return false;
    MaskWork expected = copy;
    expected.offset = at.maskBytes;
    const std::size_t length = static_cast<std::size_t>(copy.pitch) * copy.height;
    if (!(f.masks_[at.masks] == expected) || !sameBytes(f.maskBytes_, at.maskBytes, bytes, length))
        return false;
    ++at.commands, ++at.masks;
    at.maskBytes += length;
    return true;
}

}  // namespace quenlith::record
