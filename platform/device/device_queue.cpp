// The device's queue: clears, mesh draws, pre-transformed triangles and glyph masks wait
// here in call order and are carried out in batches, on the worker threads when a batch is
// big; a frame that repeats the last one's work exactly keeps the last frame's pixels.
#include <algorithm>
#include <cstring>

#include "device/device.h"

namespace quenlith::device {
namespace {

// A batch is carried out once it holds this many commands or mesh triangles; a batch
// below both of the smaller figures is done by the calling thread alone, since waking the
// workers would cost more than it saves (the example stage at rest stays on one thread).
constexpr std::size_t kBatchCommands = 8192;
constexpr std::size_t kBatchMeshTriangles = 1 << 17;
constexpr std::size_t kParallelCommands = 512;
constexpr std::size_t kParallelMeshTriangles = 4096;

bool sameVertex(const raster::Vertex& a, const raster::Vertex& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

}  // namespace

// Member by member: the commands' padding is never looked at.
bool Device::sameCommand(const Command& a, const Command& b) {
    return a.kind == b.kind && a.options == b.options && sameVertex(a.v[0], b.v[0]) && sameVertex(a.v[1], b.v[1]) &&
           sameVertex(a.v[2], b.v[2]) && a.flags == b.flags && a.color == b.color && a.z == b.z &&
           a.area.left == b.area.left && a.area.top == b.area.top && a.area.right == b.area.right &&
           a.area.bottom == b.area.bottom && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height &&
           a.pitch == b.pitch && a.offset == b.offset;
}

void Device::queue(const Command& command) {
    commands_.push_back(command);
    if (commands_.size() >= kBatchCommands || meshTriangles_ >= kBatchMeshTriangles) {
        batchedThisFrame_ = true;
        flush();
    }
}

// The device states are compared byte for byte (they hold no padding); commands and mesh
// keys member by member.
bool Device::sameAsLastFrame() const {
    if (commands_.size() != lastCommands_.size() || coverage_ != lastCoverage_ ||
        states_.size() != lastStates_.size() || meshCount_ != lastMeshes_.size())
        return false;
    if (!std::equal(commands_.begin(), commands_.end(), lastCommands_.begin(), sameCommand)) return false;
    if (!states_.empty() && std::memcmp(states_.data(), lastStates_.data(), states_.size() * sizeof(DeviceState)) != 0)
        return false;
    for (std::size_t i = 0; i < meshCount_; ++i) {
        const MeshDraw& d = meshes_[i];
        const MeshKey& k = lastMeshes_[i];
        if (d.content != k.content || d.vertexCount != k.vertexCount || d.triangleCount != k.triangleCount ||
            d.state != k.state || std::memcmp(&d.world, &k.world, sizeof(D3DMATRIX)) != 0 ||
            d.options != k.options)
            return false;
    }
    return true;
}

void Device::rememberFrame() {
    lastCommands_ = commands_;
    lastCoverage_ = coverage_;
    lastStates_.resize(states_.size());
    if (!states_.empty()) std::memcpy(static_cast<void*>(lastStates_.data()), states_.data(), states_.size() * sizeof(DeviceState));
    lastMeshes_.clear();
    for (std::size_t i = 0; i < meshCount_; ++i) {
        const MeshDraw& d = meshes_[i];
        lastMeshes_.push_back({d.content, d.vertexCount, d.triangleCount, d.state, d.world, d.options});
    }
}

void Device::discardQueue() {
    commands_.clear();
    coverage_.clear();
    for (std::size_t i = 0; i < meshCount_; ++i) meshes_[i].keepAlive.reset();
    meshCount_ = 0;
    meshTriangles_ = 0;
    states_.clear();
}

namespace {

// Whether any row from top to bottom (pixels, inclusive, a row of slack each side) is the worker's.
bool touches(const std::vector<int>* owned, float top, float bottom) {
    if (owned == nullptr) return true;
    const int last = static_cast<int>(owned->size()) - 2;
    const int first = static_cast<int>(std::clamp(top - 1.0f, 0.0f, static_cast<float>(last)));
    const int end = static_cast<int>(std::clamp(bottom + 1.0f, 0.0f, static_cast<float>(last)));
    return (*owned)[static_cast<std::size_t>(end) + 1] - (*owned)[static_cast<std::size_t>(first)] > 0;
}

// Collects one mesh's screen-space triangles, dropping what would draw nothing.
class MeshTriangles final : public TriangleSink {
public:
    MeshTriangles(std::vector<raster::Vertex>& out, const raster::Target& target) : out_(out), target_(target) {}
    int width() const override { return target_.width; }
    int height() const override { return target_.height; }
    void triangle(const raster::Options& options, const raster::Vertex& v0, const raster::Vertex& v1,
                  const raster::Vertex& v2) override {
        if (raster::drawsNothing(target_, options, v0, v1, v2)) return;
        out_.push_back(v0), out_.push_back(v1), out_.push_back(v2);
    }

private:
    std::vector<raster::Vertex>& out_;
    const raster::Target& target_;
};

}  // namespace

void Device::transformMeshes(int worker) {
    const raster::Target t = target();
    PipelineScratch& scratch = scratches_[static_cast<std::size_t>(worker)];
    DeviceState state;
    for (std::size_t i = nextMesh_++; i < meshCount_; i = nextMesh_++) {
        MeshDraw& draw = meshes_[i];
        state = states_[draw.state];
        state.world = draw.world;
        draw.triangles.clear();
        MeshTriangles sink(draw.triangles, t);
        device::drawMesh(state, sink, scratch, draw.vertices, draw.vertexCount, draw.indices, draw.triangleCount);
    }
}

void Device::execute(const Command& c, const raster::Rows& rows, const std::vector<int>* owned) {
    const raster::Target t = target();
    switch (c.kind) {
    case Command::Triangle:
        if (touches(owned, std::min({c.v[0].y, c.v[1].y, c.v[2].y}), std::max({c.v[0].y, c.v[1].y, c.v[2].y})))
            raster::drawTriangle(t, c.options, c.v[0], c.v[1], c.v[2], rows);
        break;
    case Command::Mesh: {
        const MeshDraw& draw = meshes_[c.offset];
        const raster::Vertex* v = draw.triangles.data();
        for (std::size_t i = 0; i + 2 < draw.triangles.size(); i += 3) {
            if (touches(owned, std::min({v[i].y, v[i + 1].y, v[i + 2].y}), std::max({v[i].y, v[i + 1].y, v[i + 2].y})))
                raster::drawTriangle(t, draw.options, v[i], v[i + 1], v[i + 2], rows);
        }
        break;
    }
    case Command::Coverage:
        if (!touches(owned, static_cast<float>(c.y), static_cast<float>(c.y + c.height))) break;
        raster::drawCoverage(t, c.options, c.x, c.y, coverage_.data() + c.offset, c.width, c.height, c.pitch,
                             c.color, c.area.left, c.area.top, c.area.right, c.area.bottom, rows);
        break;
    case Command::Clear:
        if (!touches(owned, static_cast<float>(c.area.top), static_cast<float>(c.area.bottom))) break;
        for (LONG y = c.area.top; y < c.area.bottom; ++y) {
            if (!rows.owns(y)) continue;
            const std::size_t row = static_cast<std::size_t>(y) * width_;
            if (c.flags & D3DCLEAR_TARGET) std::fill(color_.begin() + row + c.area.left, color_.begin() + row + c.area.right, c.color);
            if (c.flags & D3DCLEAR_ZBUFFER) std::fill(depth_.begin() + row + c.area.left, depth_.begin() + row + c.area.right, c.z);
        }
        if (c.flags & D3DCLEAR_ZBUFFER) {
            // Tiles wholly cleared know their bound; the others must look again.
            const LONG tile = raster::kDepthTile;
            const LONG firstColumn = c.area.left / tile, endColumn = (c.area.right + tile - 1) / tile;
            for (LONG ty = c.area.top / tile; ty * tile < c.area.bottom; ++ty) {
                if (!rows.owns(ty * tile)) continue;
                const bool wholeRows = ty * tile >= c.area.top && std::min<LONG>((ty + 1) * tile, height_) <= c.area.bottom;
                float* bound = tileBounds_.data() + static_cast<std::size_t>(ty) * tiles_.columns;
                std::uint8_t* stale = tileStale_.data() + static_cast<std::size_t>(ty) * tiles_.columns;
                std::fill(bound + firstColumn, bound + endColumn, c.z);
                std::fill(stale + firstColumn, stale + endColumn, wholeRows ? 0 : 1);
                // A tile cut by the rectangle's left or right side keeps depths it did not clear.
                if (firstColumn * tile < c.area.left) stale[firstColumn] = 1;
                if (std::min<LONG>(endColumn * tile, width_) > c.area.right) stale[endColumn - 1] = 1;
            }
        }
        break;
    }
}

void Device::flushForReading() {
    // What is read may be written by the caller: the buffers no longer match the last frame.
    if (!commands_.empty()) batchedThisFrame_ = true;
    lastValid_ = false;
    flush();
}

void Device::flush() {
    if (commands_.empty()) return;
    nextMesh_ = 0;
    if (workers_.size() == 1 || (commands_.size() < kParallelCommands && meshTriangles_ < kParallelMeshTriangles)) {
        transformMeshes(0);
        for (const Command& c : commands_) execute(c, raster::Rows(), nullptr);
    } else {
        // First every queued mesh is transformed and lit, shared out mesh by mesh; then each
        // worker rasterises, in call order, what touches its own rows.
        workers_.run([this](int index) { transformMeshes(index); });
        const int stripes = workers_.size();
        workers_.run([this, stripes](int index) {
            const raster::Rows rows = {kStripeHeight, stripes, index};
            const std::vector<int>* owned = &ownedRows_[static_cast<std::size_t>(index)];
            for (const Command& c : commands_) execute(c, rows, owned);
        });
    }
    discardQueue();
}

}  // namespace quenlith::device
