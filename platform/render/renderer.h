// Draws a recorded frame into a target: the vertex work draw by draw, then the pixels in
// call order, on worker threads when the frame is big. It sees the frame and the target,
// never the device or the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "raster/rasterizer.h"
#include "record/frame.h"
#include "render/derived_state.h"
#include "render/vertex_pipeline.h"
#include "render/worker_pool.h"

namespace quenlith::render {

// Processor time the renderers of this process spent in each phase, summed over their
// workers (each worker's own thread clock, read around its part of a run): what the
// benchmarks weigh threads by; and how many workers all their shared runs took together.
struct PhaseTimes {
    std::int64_t prepareNs, rasteriseNs;
    std::int64_t sharedWorkers;
};
PhaseTimes phaseTimes();

class Renderer {
public:
    // threads counts the calling thread; height is the target's, fixed for the renderer's life.
    // asNeeded: each frame takes as many of the threads as its expected cost calls for
    // (renderer.cpp, workersFor); otherwise a frame big enough to share takes them all.
    Renderer(int threads, int height, bool asNeeded = true);

    void render(const record::Frame& frame, const raster::Target& target);

private:
    // A run of consecutive commands drawn together, and the draws among them.
    struct Slice {
        std::size_t begin, end;          // commands
        std::size_t firstDraw, endDraw;  // draws
        std::size_t triangles;           // that the draws may give
    };
    // At most `commands` commands and about `triangles` mesh triangles (at least one command).
    Slice nextSlice(const record::Frame& frame, std::size_t begin, std::size_t commands,
                    std::size_t triangles) const;
    // Phase one on `workers`; a slice prepared on the calling thread alone shares out phase
    // two only when `mayShare`, and as its prepared triangles call for.
    void renderSlice(const record::Frame& frame, const raster::Target& target, const Slice& slice,
                     int workers, bool mayShare);
    // What the frame is expected to cost one thread, from its draws' counts, in ns.
    double expectedNs(const record::Frame& frame) const;
    // The stripes phase two shares out among `workers`, and which draw each take starts at.
    void cutStripes(int workers);
    // Lets go of the prepared triangles' memory, after memory ran out.
    void releaseBuffers();
    // The pixels the slice's blended triangles may touch, once they are prepared.
    std::int64_t blendedPixels(const record::Frame& frame, const Slice& slice) const;
    // What phase two of the slice is expected to cost one thread, once it is prepared, in ns.
    double phaseTwoNs(const Slice& slice) const;
    // Phase one: transform, light, clip and prepare the triangles of the draws this worker takes.
    // Binned: each draw's triangles are filed by stripe as well, for phase two shared.
    // A take is kDrawsPerTake consecutive draws from slice.firstDraw (the last may be
    // shorter), all prepared by one worker: phase two finds a take's bin from its first draw.
    void prepareDraws(const record::Frame& frame, const raster::Target& target, const Slice& slice,
                      int worker, bool binned);
    // Phase two on one thread: the slice's commands in call order, every row.
    void rasterise(const record::Frame& frame, const raster::Target& target,
                   const Slice& slice) const;
    // Phase two shared: each worker takes the next stripe not yet taken and draws in its rows,
    // in call order, the triangles binned to it and the clears and masks between them.
    void rasteriseStripes(const record::Frame& frame, const raster::Target& target,
                          const Slice& slice, int workers);
    // `self`: the worker drawing it.
    void rasteriseStripe(const record::Frame& frame, const raster::Target& target,
                         const Slice& slice, int stripe, int self);
    // A clear or a glyph mask, in the rows given where it reaches rows first to last; both
    // walks of phase two draw them so.
    void clearOrMask(const record::Frame& frame, const raster::Target& target,
                     const raster::Target& drawing, const record::Command& command,
                     const raster::Rows& rows, std::int64_t first, std::int64_t last) const;
    // Which command each draw of the slice is, and the clears and masks between the draws.
    void listBetween(const record::Frame& frame, const Slice& slice);
    // Files each of the draw's prepared triangles under every stripe it touches.
    void binDraw(std::size_t drawInSlice);

    // Rows a stripe is tall: whole rows of depth tiles, so that a tile belongs to one worker.
    static int stripeHeightFor(int workers, int height);
    int height_;
    bool asNeeded_;
    int stripeHeight_;  // of the slice being drawn, for the workers sharing it
    int stripes_;       // stripes of the target

    // A draw's triangles in one stripe's bin: those before `end` not in an earlier run.
    struct Run {
        std::uint32_t draw;  // in the slice
        std::uint32_t end;   // in the bin's triangles
    };
    // What one preparing worker filed under one stripe, in call order.
    struct Bin {
        std::vector<std::uint32_t> triangles;  // indices in the worker's triangles
        std::vector<Run> runs;                 // one per draw with triangles here
    };
    // Where phase two's walk of one stripe has read up to in one preparing worker's bin.
    struct BinCursor {
        std::size_t run, triangle;
    };
    // What one worker keeps: its pipeline scratch and the triangles of the draws it prepared,
    // on cache lines of its own (workers appending to neighbouring vectors' ends slowed every
    // worker down several times over).
    struct alignas(64) WorkerData {
        PipelineScratch scratch;
        std::vector<raster::Triangle> triangles;  // of this slice, draw after draw
        std::vector<Bin> bins;                    // per stripe
        std::vector<BinCursor> cursors;           // per preparing worker, for the stripe drawn
    };
    // A clear or a mask of the slice, and how many of the slice's draws come before it.
    struct Between {
        std::uint32_t command, drawsBefore;
    };
    // Where a draw's prepared triangles are, and the rows they may touch.
    struct DrawTriangles {
        std::uint32_t worker, begin, end;
        std::int32_t firstRow, lastRow;  // empty when firstRow > lastRow
        std::int32_t firstColumn, lastColumn;
        float nearest;  // the least depth of any of its vertices
    };
    const raster::Triangle* trianglesBegin(const DrawTriangles& d) const {
        return workerData_[d.worker].triangles.data() + d.begin;
    }
    const raster::Triangle* trianglesEnd(const DrawTriangles& d) const {
        return workerData_[d.worker].triangles.data() + d.end;
    }
    // One draw of phase one, into the worker's buffer.
    DrawTriangles prepareDraw(const record::Frame& frame, const raster::Target& target,
                              std::size_t index, int worker);

    WorkerPool workers_;
    std::vector<WorkerData> workerData_;        // one per worker
    std::vector<DrawTriangles> drawTriangles_;  // per draw of a slice
    std::vector<DerivedState> derived_;         // per state of the frame being drawn
    std::vector<std::uint32_t> drawCommand_;    // per draw of a slice, its command
    std::vector<Between> between_;              // the slice's clears and masks, in order
    std::atomic<std::size_t> nextDraw_{0};
    std::atomic<int> nextStripe_{0};
};

}  // namespace quenlith::render
