#include "render/renderer.h"

#include <cstddef>

namespace quenlith::render {
namespace {

// Below both of these a frame is drawn by the calling thread alone, since waking the
// workers would cost more than it saves (the example stage at rest stays on one thread).
constexpr std::size_t kParallelCommands = 512;
constexpr std::size_t kParallelMeshTriangles = 4096;

}  // namespace

Renderer::Renderer(int threads, int height) : workers_(threads), scratches_(static_cast<std::size_t>(threads)) {
    const int stripes = workers_.size();
    for (int w = 0; w < stripes; ++w) owned_.emplace_back(raster::Rows{kStripeHeight, stripes, w}, height);
}

void Renderer::render(const record::Frame& frame, const raster::Target& target) {
    if (frame.commands().empty()) return;
    if (triangles_.size() < frame.draws().size()) triangles_.resize(frame.draws().size());
    nextDraw_ = 0;
    if (workers_.size() == 1 ||
        (frame.commands().size() < kParallelCommands && frame.meshTriangles() < kParallelMeshTriangles)) {
        prepareDraws(frame, target, 0);
        rasterise(frame, target, raster::Rows(), raster::OwnedRows());
        return;
    }
    // First the draws are shared out one at a time; then each worker rasterises, in call
    // order, what touches its own rows.
    workers_.run([&](int worker) { prepareDraws(frame, target, worker); });
    const int stripes = workers_.size();
    workers_.run([&](int worker) {
        rasterise(frame, target, raster::Rows{kStripeHeight, stripes, worker}, owned_[static_cast<std::size_t>(worker)]);
    });
}

void Renderer::prepareDraws(const record::Frame& frame, const raster::Target& target, int worker) {
    PipelineScratch& scratch = scratches_[static_cast<std::size_t>(worker)];
    const std::vector<record::DrawWork>& draws = frame.draws();
    record::DeviceState state;
    for (std::size_t i = nextDraw_++; i < draws.size(); i = nextDraw_++) {
        const record::DrawWork& draw = draws[i];
        std::vector<raster::Triangle>& triangles = triangles_[i];
        triangles.clear();
        const TriangleList out = {target.width, target.height, &triangles};
        state = frame.states()[draw.state];
        if (draw.kind == record::DrawWork::Strip) {
            stripTriangles(state, frame.stripBytes() + draw.offset, draw.stride, draw.triangleCount, out);
        } else {
            state.world = draw.world;
            meshTriangles(state, scratch, draw.geometry->vertices.data(), draw.vertexCount,
                          draw.geometry->indices.data(), draw.triangleCount, out);
        }
    }
}

void Renderer::rasterise(const record::Frame& frame, const raster::Target& target, const raster::Rows& rows,
                         const raster::OwnedRows& owned) const {
    for (const record::Command& command : frame.commands()) {
        switch (command.kind) {
        case record::Command::Clear: {
            const record::ClearWork& c = frame.clears()[command.index];
            if (owned.touches(c.top, c.bottom - 1))
                raster::clearRect(target, c.color, c.argb, c.depth, c.z, c.left, c.top, c.right, c.bottom, rows);
            break;
        }
        case record::Command::Draw: {
            const raster::Options& options = frame.draws()[command.index].options;
            for (const raster::Triangle& t : triangles_[command.index]) {
                if (owned.touches(t.minY, t.maxY)) raster::drawTriangle(target, options, t, rows);
            }
            break;
        }
        case record::Command::Mask: {
            const record::MaskWork& m = frame.masks()[command.index];
            if (owned.touches(m.y, m.y + m.height - 1))
                raster::drawCoverage(target, m.options, m.x, m.y, frame.maskBytes() + m.offset, m.width, m.height,
                                     m.pitch, m.argb, m.clipLeft, m.clipTop, m.clipRight, m.clipBottom, rows);
            break;
        }
        }
    }
}

}  // namespace quenlith::render
