#include "record/frame.h"

#include <algorithm>
#include <cstring>

namespace quenlith::record {
namespace {

// A frame is recorded whole, so that one that repeats the last can be kept at any size; only
// past this many commands (tens of megabytes of records) is it drawn at once and recording
// goes on into a fresh one, so that memory stays bounded for any stage.
constexpr std::size_t kFullCommands = 1 << 18;

bool sameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) { return std::memcmp(&a, &b, sizeof(D3DMATRIX)) == 0; }

}  // namespace

bool operator==(const ClearWork& a, const ClearWork& b) {
    return a.color == b.color && a.depth == b.depth && a.argb == b.argb &&
           std::memcmp(&a.z, &b.z, sizeof(float)) == 0 && a.left == b.left && a.top == b.top &&
           a.right == b.right && a.bottom == b.bottom;
}

bool operator==(const DrawWork& a, const DrawWork& b) {
    if (a.kind != b.kind || a.state != b.state || a.options != b.options) return false;
    if (a.kind == DrawWork::Strip) return a.offset == b.offset && a.stride == b.stride && a.triangleCount == b.triangleCount;
    return a.version == b.version && a.vertexCount == b.vertexCount && a.triangleCount == b.triangleCount &&
           sameMatrix(a.world, b.world);
}

bool operator==(const MaskWork& a, const MaskWork& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height && a.pitch == b.pitch &&
           a.argb == b.argb && a.clipLeft == b.clipLeft && a.clipTop == b.clipTop && a.clipRight == b.clipRight &&
           a.clipBottom == b.clipBottom && a.options == b.options && a.offset == b.offset;
}

bool operator==(const Command& a, const Command& b) { return a.kind == b.kind && a.index == b.index; }

// Consecutive draws mostly differ only in their world transform: they share the rest.
std::size_t Frame::stateOf(const DeviceState& state, bool changed) {
    if (states_.empty() || (changed && !sameButWorld(states_.back(), state))) states_.push_back(state);
    return states_.size() - 1;
}

void Frame::clear(const ClearWork& work) {
    commands_.push_back({Command::Clear, clears_.size()});
    clears_.push_back(work);
}

void Frame::strip(const DeviceState& state, bool changed, const std::uint8_t* data, std::size_t stride,
                  std::size_t triangleCount) {
    // The caller's vertices may be gone before the frame is drawn.
    DrawWork work = {};
    work.kind = DrawWork::Strip;
    work.state = stateOf(state, changed);
    work.world = state.world;
    work.options = rasterOptions(state);
    work.triangleCount = triangleCount;
    work.offset = stripBytes_.size();
    work.stride = stride;
    stripBytes_.insert(stripBytes_.end(), data, data + stride * (triangleCount + 2));
    commands_.push_back({Command::Draw, draws_.size()});
    draws_.push_back(std::move(work));
}

void Frame::mesh(const DeviceState& state, bool changed, std::shared_ptr<const MeshGeometry> geometry) {
    DrawWork work = {};
    work.kind = DrawWork::Mesh;
    work.state = stateOf(state, changed);
    work.world = state.world;
    work.options = rasterOptions(state);
    work.version = geometry->version;
    work.vertexCount = geometry->vertices.size();
    work.triangleCount = geometry->indices.size() / 3;
    work.geometry = std::move(geometry);
    commands_.push_back({Command::Draw, draws_.size()});
    draws_.push_back(std::move(work));
}

void Frame::mask(const DeviceState& state, const MaskWork& work, const std::uint8_t* bytes) {
    // Copied: the caller's glyph may be gone before the frame is drawn.
    MaskWork copy = work;
    copy.options = rasterOptions(state);
    copy.offset = maskBytes_.size();
    maskBytes_.insert(maskBytes_.end(), bytes, bytes + static_cast<std::size_t>(work.pitch) * work.height);
    commands_.push_back({Command::Mask, masks_.size()});
    masks_.push_back(copy);
}

bool Frame::full() const { return commands_.size() >= kFullCommands; }

void Frame::reset() {
    commands_.clear();
    clears_.clear();
    draws_.clear();
    masks_.clear();
    states_.clear();
    stripBytes_.clear();
    maskBytes_.clear();
    whole_ = true;
}

// The states are compared by their bytes (they hold no padding); everything else member by
// member, never through padding.
bool Frame::sameWorkAs(const Frame& o) const {
    return commands_ == o.commands_ && clears_ == o.clears_ && draws_ == o.draws_ && masks_ == o.masks_ &&
           states_.size() == o.states_.size() &&
           std::equal(states_.begin(), states_.end(), o.states_.begin(),
                      [](const DeviceState& a, const DeviceState& b) {
                          return std::memcmp(&a, &b, sizeof(DeviceState)) == 0;
                      }) &&
           stripBytes_ == o.stripBytes_ && maskBytes_ == o.maskBytes_;
}

}  // namespace quenlith::record
