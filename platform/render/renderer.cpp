#include "render/renderer.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

namespace quenlith::render {
namespace {

// A frame is drawn in slices of at most this many commands or mesh triangles, so that the
// prepared triangles held at once stay bounded whatever the frame's size. One thread takes
// smaller slices, which stay nearer its caches; many threads take bigger ones, since a
// slice of a stage drawn in screen order is a band of the screen, which only the workers
// owning its rows can share (about 59 MB of prepared triangles at the most).
constexpr std::size_t kSliceCommands = 1 << 15;
constexpr std::size_t kSliceTrianglesAlone = 1 << 17;
constexpr std::size_t kSliceTrianglesShared = 1 << 19;
// Below both of these a slice is drawn by the calling thread alone, since waking the
// workers would cost more than it saves (the example stage's play frames stay on one thread).
constexpr std::size_t kParallelCommands = 512;
constexpr std::size_t kParallelMeshTriangles = 4096;
// A small slice that blends over this many pixels (the fade overlay) still shares out its rows.
constexpr std::int64_t kParallelBlendPixels = 1 << 16;
constexpr std::size_t kDrawsPerTake = 16;

}  // namespace

// A stripe is whole rows of depth tiles, so that a tile belongs to one worker. Stripes are as
// tall as four for each worker allow: a triangle crossing a stripe's edge is set up by both
// workers, and with few workers 8-row stripes made that nearly every triangle.
int Renderer::stripeHeightFor(int workers, int height) {
    constexpr int kStripesPerWorker = 4;  // enough for the work to even out over the workers
    const int rows =
        height / (kStripesPerWorker * workers) / raster::kDepthTile * raster::kDepthTile;
    return std::max(raster::kDepthTile, rows);
}

Renderer::Renderer(int threads, int height)
    : stripeHeight_(0), workers_(threads), workerData_(static_cast<std::size_t>(workers_.size())) {
    // As many workers as threads could be made.
    stripeHeight_ = stripeHeightFor(workers_.size(), height);
    const int stripes = workers_.size();
    for (int w = 0; w < stripes; ++w)
        owned_.emplace_back(raster::Rows{stripeHeight_, stripes, w}, height);
}

void Renderer::render(const record::Frame& frame, const raster::Target& target) {
    // What each state's render states mean, once per state, for all its draws and masks.
    derived_.clear();
    for (const record::DeviceState& state : frame.states()) derived_.push_back(deriveState(state));
    bool alone = workers_.size() == 1;
    std::size_t commands = kSliceCommands;
    std::size_t triangles = alone ? kSliceTrianglesAlone : kSliceTrianglesShared;
    for (std::size_t begin = 0; begin < frame.commands().size();) {
        const Slice slice = nextSlice(frame, begin, commands, triangles);
        try {
            renderSlice(frame, target, slice, alone);
        } catch (const std::bad_alloc&) {
            // Only phase one takes memory, and it writes no pixel: the slice can be drawn
            // again, with less held at once.
            releaseBuffers();
            if (alone && slice.end - slice.begin == 1) throw;
            if (!alone) {
                alone = true;
                triangles = std::min(triangles, kSliceTrianglesAlone);
            } else {
                commands = std::max<std::size_t>(1, (slice.end - slice.begin) / 2);
                triangles = std::max<std::size_t>(1, triangles / 2);
            }
            continue;
        }
        begin = slice.end;
    }
}

void Renderer::releaseBuffers() {
    for (WorkerData& data : workerData_) std::vector<raster::Triangle>().swap(data.triangles);
    std::vector<DrawTriangles>().swap(drawTriangles_);
}

Renderer::Slice Renderer::nextSlice(const record::Frame& frame, std::size_t begin,
                                    std::size_t mostCommands, std::size_t most) const {
    const std::vector<record::Command>& commands = frame.commands();
    Slice slice = {begin, begin, 0, 0, 0};
    bool anyDraw = false;
    while (slice.end < commands.size() && slice.end - begin < mostCommands &&
           slice.triangles < most) {
        const record::Command& c = commands[slice.end++];
        if (c.kind != record::Command::Draw) continue;
        if (!anyDraw) slice.firstDraw = c.index;
        anyDraw = true;
        slice.endDraw = c.index + 1;
        const record::DrawWork& draw = frame.draws()[c.index];
        if (draw.kind == record::DrawWork::Mesh) slice.triangles += draw.triangleCount;
    }
    return slice;
}

void Renderer::renderSlice(const record::Frame& frame, const raster::Target& target,
                           const Slice& slice, bool alone) {
    if (drawTriangles_.size() < slice.endDraw - slice.firstDraw)
        drawTriangles_.resize(slice.endDraw - slice.firstDraw);
    for (WorkerData& data : workerData_) data.triangles.clear();
    nextDraw_ = slice.firstDraw;
    const int stripes = workers_.size();
    auto rasteriseOnWorkers = [&] {
        workers_.run([&](int worker) {
            rasterise(frame, target, slice, raster::Rows{stripeHeight_, stripes, worker},
                      owned_[static_cast<std::size_t>(worker)]);
        });
    };
    if (alone ||
        (slice.end - slice.begin < kParallelCommands && slice.triangles < kParallelMeshTriangles)) {
        prepareDraws(frame, target, slice, 0);
        if (!alone && blendedPixels(frame, slice) >= kParallelBlendPixels) {
            rasteriseOnWorkers();
        } else {
            rasterise(frame, target, slice, raster::Rows(), raster::OwnedRows());
        }
        return;
    }
    // First the draws are shared out one at a time; then each worker rasterises, in call
    // order, what touches its own rows.
    workers_.run([&](int worker) { prepareDraws(frame, target, slice, worker); });
    rasteriseOnWorkers();
}

std::int64_t Renderer::blendedPixels(const record::Frame& frame, const Slice& slice) const {
    std::int64_t pixels = 0;
    for (std::size_t i = slice.firstDraw; i < slice.endDraw; ++i) {
        if (!derived_[frame.draws()[i].state].raster.blend) continue;
        const DrawTriangles& d = drawTriangles_[i - slice.firstDraw];
        for (const raster::Triangle* t = trianglesBegin(d); t != trianglesEnd(d); ++t)
            pixels += (t->maxX - t->minX + 1) * (t->maxY - t->minY + 1);
    }
    return pixels;
}

void Renderer::prepareDraws(const record::Frame& frame, const raster::Target& target,
                            const Slice& slice, int worker) {
    // Draws are taken a few at a time: one shared counter taken per draw by every worker
    // cost more than small draws themselves.
    for (std::size_t first = nextDraw_.fetch_add(kDrawsPerTake); first < slice.endDraw;
         first = nextDraw_.fetch_add(kDrawsPerTake)) {
        for (std::size_t i = first; i < std::min(first + kDrawsPerTake, slice.endDraw); ++i)
            drawTriangles_[i - slice.firstDraw] = prepareDraw(frame, target, i, worker);
    }
}

Renderer::DrawTriangles Renderer::prepareDraw(const record::Frame& frame,
                                              const raster::Target& target, std::size_t index,
                                              int worker) {
    WorkerData& data = workerData_[static_cast<std::size_t>(worker)];
    std::vector<raster::Triangle>& triangles = data.triangles;
    const record::DrawWork& draw = frame.draws()[index];
    const std::size_t begin = triangles.size();
    const TriangleList out = {target.width, target.height, &triangles};
    const DerivedState& derived = derived_[draw.state];
    if (draw.kind == record::DrawWork::Strip) {
        stripTriangles(derived.raster, frame.stripBytes() + draw.offset, draw.stride,
                       draw.triangleCount, out);
    } else {
        meshTriangles(frame.states()[draw.state], derived, draw.world, draw.geometry->bounds,
                      data.scratch, draw.geometry->vertices.data(), draw.vertexCount,
                      draw.geometry->indices.data(), draw.triangleCount, out);
    }
    // A draw of no triangles comes out with first > last in both directions.
    DrawTriangles d = {
        static_cast<std::uint32_t>(worker),           static_cast<std::uint32_t>(begin),
        static_cast<std::uint32_t>(triangles.size()), std::numeric_limits<std::int32_t>::max(),
        std::numeric_limits<std::int32_t>::min(),     std::numeric_limits<std::int32_t>::max(),
        std::numeric_limits<std::int32_t>::min(),     std::numeric_limits<float>::infinity()};
    for (std::size_t k = begin; k < d.end; ++k) {
        const raster::Triangle& t = triangles[k];
        d.firstRow = std::min(d.firstRow, t.minY), d.lastRow = std::max(d.lastRow, t.maxY);
        d.firstColumn = std::min(d.firstColumn, t.minX),
        d.lastColumn = std::max(d.lastColumn, t.maxX);
        d.nearest = std::min({d.nearest, t.v[0].z, t.v[1].z, t.v[2].z});
    }
    return d;
}

void Renderer::rasterise(const record::Frame& frame, const raster::Target& target,
                         const Slice& slice, const raster::Rows& rows,
                         const raster::OwnedRows& owned) const {
    raster::Target drawing = target;  // each draw writes its index in the frame (inspect.h)
    for (std::size_t k = slice.begin; k < slice.end; ++k) {
        const record::Command& command = frame.commands()[k];
        drawing.draw = target.draw + static_cast<std::uint32_t>(k);
        switch (command.kind) {
            case record::Command::Clear: {
                const record::ClearWork& c = frame.clears()[command.index];
                if (owned.touches(c.top, c.bottom - 1))
                    raster::clearRect(target, {c.color, c.argb, c.depth, c.z},
                                      {c.left, c.top, c.right, c.bottom}, rows);
                break;
            }
            case record::Command::Draw: {
                // Most draws are small objects: a worker skips those wholly in others' rows at
                // once.
                const DrawTriangles& d = drawTriangles_[command.index - slice.firstDraw];
                if (!owned.touches(d.firstRow, d.lastRow)) break;
                const raster::Options& options =
                    derived_[frame.draws()[command.index].state].raster;
                // An object wholly behind what its rows already hold draws nothing: one test for
                // all its triangles.
                if (raster::hiddenBehindDepth(target, options, rows, d.nearest, d.firstColumn,
                                              d.lastColumn, d.firstRow, d.lastRow))
                    break;
                for (const raster::Triangle* t = trianglesBegin(d); t != trianglesEnd(d); ++t) {
                    if (owned.touches(t->minY, t->maxY))
                        raster::drawTriangle(drawing, options, *t, rows);
                }
                break;
            }
            case record::Command::Mask: {
                const record::MaskWork& m = frame.masks()[command.index];
                if (owned.touches(m.y, m.y + m.height - 1))
                    raster::drawCoverage(
                        drawing, derived_[m.state].raster,
                        {frame.maskBytes() + m.offset, m.x, m.y, m.width, m.height, m.pitch},
                        m.argb, {m.clipLeft, m.clipTop, m.clipRight, m.clipBottom}, rows);
                break;
            }
        }
    }
}

}  // namespace quenlith::render
