// Draws a recorded frame into a target: the vertex work draw by draw, then the pixels in
// call order, on worker threads when the frame is big. It sees the frame and the target,
// never the device or the window.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
    // The stripes phase two shares out among `workers`, cut by what the rows cost last time.
    void cutStripes(int workers);
    // Notes what each stripe of the shared slice just drawn cost, for the next frame's cut.
    void measureStripes();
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
    // Phase two shared: each worker draws its own stripe, then any not yet taken, in its rows
    // and in call order, the triangles binned to it and the clears and masks between them.
    void rasteriseStripes(const record::Frame& frame, const raster::Target& target,
                          const Slice& slice, int workers);
    // `self`: the worker drawing it.
    void rasteriseStripe(const record::Frame& frame, const raster::Target& target,
                         const Slice& slice, int stripe, int self);
    // A clear or a glyph mask, in rows first to last; both walks of phase two draw them so.
    void clearOrMask(const record::Frame& frame, const raster::Target& target,
                     const raster::Target& drawing, const record::Command& command, int first,
                     int last) const;
    // Which command each draw of the slice is, and the clears and masks between the draws.
    void listBetween(const record::Frame& frame, const Slice& slice);
    // Files each of the draw's prepared triangles under every stripe it touches.
    void binDraw(std::size_t drawInSlice);

    // Stripes cut a worker. Cut by cost, one a worker balanced well enough and did the least
    // work: on the 10,000-object far-to-near stage, 1.5 a worker took 7-10 % more processor
    // time and 2 took 17-25 % more, for frames no shorter (renderer.cpp, cutStripes).
    static constexpr int kStripesPerWorker = 1;
    int height_;
    int tileRows_;  // rows of depth tiles in the target
    bool asNeeded_;
    // Of the last frame's mesh triangles, the part that came out prepared (half, before any).
    double preparedPart_ = 0.5;
    std::size_t prepared_ = 0;  // triangles prepared in the frame so far
    int stripes_;               // of the slice being drawn, for the workers sharing it
    // Each stripe's first row (whole rows of depth tiles, so that a tile belongs to one
    // worker), then the target's height.
    std::vector<int> stripeTop_;
    std::vector<std::uint16_t> stripeOfRow_;  // for each row of the target (no division a row)
    std::vector<std::int64_t> stripeNs_;      // what drawing each stripe took, processor time
    // For each shared slice of a frame, in order, what each row of depth tiles cost to draw
    // when the last frame drew it; and the shared slices of this frame so far.
    std::vector<std::vector<double>> rowCost_;
    std::size_t sharedSlice_ = 0;

    // A draw's triangles in one stripe's bin: those before `end` not in an earlier run.
    struct Run {
        std::uint32_t draw;  // in the slice
        std::uint32_t end;   // in the bin's triangles
    };
    // What one preparing worker filed under one stripe, in call order: the indices of
    // triangles among their draw's, in blocks of kBinBlock taken from the renderer's spare ones
    // (a vector a bin, each kept at the most its worker ever filed there, grew from frame to
    // frame as the triangles' buffers did).
    static constexpr int kBinBlockShift = 10;
    static constexpr std::uint32_t kBinBlock = 1u << kBinBlockShift;
    struct Bin {
        std::vector<std::unique_ptr<std::uint32_t[]>> blocks;
        std::uint32_t* last = nullptr;  // the last block
        std::uint32_t size = 0;         // indices filed
        std::vector<Run> runs;          // one per draw with triangles here
        std::uint32_t at(std::uint32_t i) const {
            return blocks[i >> kBinBlockShift][i & (kBinBlock - 1)];
        }
    };
    // Where phase two's walk of one stripe has read up to in one preparing worker's bin.
    struct BinCursor {
        std::size_t run, triangle;
    };
    // Room for prepared triangles, taken from the renderer's spare chunks by a worker that
    // needs it and given back whole when the next slice starts.
    struct Chunk {
        std::unique_ptr<raster::Triangle[]> triangles;
        std::size_t capacity;
    };
    // What one worker keeps: its pipeline scratch and the triangles of the draws it prepared,
    // on cache lines of its own (workers appending to neighbouring vectors' ends slowed every
    // worker down several times over).
    struct alignas(64) WorkerData {
        PipelineScratch scratch;
        // Alone, the slice's triangles, draw after draw; shared, the last draw's alone, on its
        // way to the chunks.
        std::vector<raster::Triangle> triangles;
        std::vector<Chunk> chunks;       // shared: this slice's, the last one partly filled
        std::size_t chunkUsed = 0;       // triangles in the last chunk
        std::vector<Bin> bins;           // per stripe
        std::vector<BinCursor> cursors;  // per preparing worker, for the stripe drawn
    };
    // A clear or a mask of the slice, and how many of the slice's draws come before it.
    struct Between {
        std::uint32_t command, drawsBefore;
    };
    // Where a draw's prepared triangles are, and the rows they may touch.
    struct DrawTriangles {
        const raster::Triangle* first;       // of count, once the slice's draws are prepared
        std::uint32_t worker, begin, count;  // begin: in the worker's triangles, alone
        std::int32_t firstRow, lastRow;      // empty when firstRow > lastRow
        std::int32_t firstColumn, lastColumn;
        float nearest;  // the least depth of any of its vertices
    };
    static const raster::Triangle* trianglesBegin(const DrawTriangles& d) { return d.first; }
    static const raster::Triangle* trianglesEnd(const DrawTriangles& d) {
        return d.first + d.count;
    }
    // One draw of phase one, into the worker's buffer; `stowed`: then moved to its chunks.
    DrawTriangles prepareDraw(const record::Frame& frame, const raster::Target& target,
                              std::size_t index, int worker, bool stowed);
    // Files a triangle's index under a bin; newBlock gives it room for kBinBlock more.
    void file(Bin& bin, std::uint32_t index) {
        if ((bin.size & (kBinBlock - 1)) == 0) newBlock(bin);
        bin.last[bin.size & (kBinBlock - 1)] = index;
        ++bin.size;
    }
    void newBlock(Bin& bin);
    // Copies a draw's triangles to the end of the worker's chunks; where they now are.
    const raster::Triangle* stow(WorkerData& data, const raster::Triangle* triangles,
                                 std::size_t count);

    WorkerPool workers_;
    std::vector<WorkerData> workerData_;        // one per worker
    std::vector<DrawTriangles> drawTriangles_;  // per draw of a slice
    std::vector<DerivedState> derived_;         // per state of the frame being drawn
    std::vector<std::uint32_t> drawCommand_;    // per draw of a slice, its command
    std::vector<Between> between_;              // the slice's clears and masks, in order
    // Chunks no worker holds. A shared slice's triangles are held in chunks handed out as
    // each worker needs them, not in a buffer per worker grown to the most it ever prepared:
    // which worker prepares how much changes from frame to frame, and buffers kept at each
    // one's peak grew to several times what any slice held.
    std::mutex spareMutex_;
    std::vector<Chunk> spare_;
    std::vector<std::unique_ptr<std::uint32_t[]>> spareBlocks_;  // for bins
    std::atomic<std::size_t> nextDraw_{0};
    // Per stripe, whether a worker has taken it in the run drawing them (one a row of depth
    // tiles, the most stripes there can be).
    std::unique_ptr<std::atomic<bool>[]> stripeTaken_;
};

}  // namespace quenlith::render
