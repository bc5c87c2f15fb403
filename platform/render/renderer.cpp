#include "render/renderer.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>

namespace quenlith::render {
namespace {

// A frame is drawn in slices of at most this many commands or mesh triangles, so that the
// prepared triangles held at once stay bounded whatever the frame's size. One thread takes
// smaller slices, which stay nearer its caches; many threads take bigger ones, since a
// slice of a stage drawn in screen order is a band of the screen, which only the workers
// owning its rows can share (about 60 MiB of prepared triangles at the most, more where
// clipping adds triangles, as docs/ARCHITECTURE.md says).
constexpr std::size_t kSliceCommands = 1 << 15;
constexpr std::size_t kSliceTrianglesAlone = 1 << 17;
constexpr std::size_t kSliceTrianglesShared = 1 << 19;
// Below both of these a slice is drawn by the calling thread alone, since waking the
// workers would cost more than it saves (the example stage's play frames stay on one thread).
constexpr std::size_t kParallelCommands = 512;
constexpr std::size_t kParallelMeshTriangles = 4096;
constexpr std::size_t kDrawsPerTake = 16;

// A small slice that blends over much of the screen (the fade overlay) shares out its rows
// only when the blending saved outweighs waking the workers. Measured (bench/frame_bench's
// BM_WakeWorkers while the pool's workers slept between runs; the example's fade frames on one
// thread against its play frames): one run on n workers asleep costs about 70 + 13 n us, and
// blending about 0.44 ns a pixel of the blended triangles' bounds. A frame's first run finds
// them asleep still (they spin only a moment after each run), and between frames they wake
// slower: on 15 workers the example's fade (300 us of blending, 285 saved against 265 of waking)
// was 0.02-0.1 ms slower shared, so waking is counted half again. The full-screen fade is then
// shared on 3 to 7 workers, where it gains, and drawn alone on 2 and on 15.
constexpr double kWakeBaseNs = 70000;
constexpr double kWakePerWorkerNs = 13000;
constexpr double kWakeBetweenFrames = 1.5;
constexpr double kBlendNsPerPixel = 0.44;

std::atomic<std::int64_t> gPrepareNs{0}, gRasteriseNs{0}, gSharedWorkers{0};

std::int64_t threadCpuNs() {
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(_WIN32)  // the benchmarks run on Linux
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
#else
    return 0;
#endif
}

// Adds the processor time this thread spends in its scope to a phase's count.
class Counted {
public:
    explicit Counted(std::atomic<std::int64_t>& count) : count_(count), start_(threadCpuNs()) {}
    ~Counted() { count_.fetch_add(threadCpuNs() - start_, std::memory_order_relaxed); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

private:
    std::atomic<std::int64_t>& count_;
    std::int64_t start_;
};

bool blendingOutweighsWaking(std::int64_t blendedPixels, int workers) {
    const double saved = static_cast<double>(blendedPixels) * kBlendNsPerPixel *
                         (1.0 - 1.0 / static_cast<double>(workers));
    return saved >
           kWakeBetweenFrames * (kWakeBaseNs + kWakePerWorkerNs * static_cast<double>(workers));
}

// How many workers a frame takes when they are taken as needed: a frame one thread draws
// within half the refresh stays on one, where it costs least (a 1,000-object fade, about 4 ms
// on one thread, took 27 % of a core at 60 frames a second on one and 62 % on 15: a frame on
// many workers costs more processor time in all, and each worker spins a moment after each
// run); one that one thread would draw within the refresh takes enough to finish in a
// quarter of it; a heavier one takes them all (on fewer, the 10,000-object stages took no
// less processor time, only longer). The renderer is not told the display's refresh: 60 Hz
// is assumed.
constexpr double kRefreshNs = 1e9 / 60;

int workersFor(double expectedNs, int most) {
    if (expectedNs <= kRefreshNs / 2) return 1;
    if (expectedNs > kRefreshNs) return most;
    return std::min(most, static_cast<int>(std::ceil(expectedNs / (kRefreshNs / 4))));
}

// A frame's cost on one thread, expected from its counts, and a slice's phase two from its
// prepared triangles. Measured on one thread (bench/thread_cost): on the 10,000-object stage in
// grid order about 8 ns a mesh triangle of vertex work and 24 more of pixels, when half of them
// come out prepared, as there; so the pixels' share goes by the part of the last frame's mesh
// triangles that came out prepared (none, for the stage of objects all outside the view, whose
// frame costs 20 ns a draw); phase two about 20 ns a prepared triangle
// (the tiny objects' stage) and 0.06-0.36 ns a pixel of their bounds (the depth tiles drop many:
// 0.15 on the 1,000-object stage, 0.06 on the overdrawn one, which this then expects at twice its
// cost).
constexpr double kNsPerMeshTriangle = 8;
constexpr double kNsPerPreparedMeshTriangle = 48;
constexpr double kNsPerDraw = 20;
constexpr double kNsPerPreparedTriangle = 20;
constexpr double kNsPerBoundedPixel = 0.15;

}  // namespace

PhaseTimes phaseTimes() {
    return {gPrepareNs.load(), gRasteriseNs.load(), gSharedWorkers.load()};
}

// A stripe is whole rows of depth tiles, so that a tile belongs to one worker, and a triangle
// crossing a stripe's edge is set up for both stripes: thin stripes cost more work in all
// (on 8 workers, 16-row stripes took a third more processor time than 64-row ones), tall
// equal ones balance badly. So the stripes are cut where the last frame's slice of the same
// place in the frame spent its time: kStripesPerWorker stripes of about equal cost a worker,
// tall where little is drawn, thin where much is (a frame's slices mostly draw what the last
// frame's drew). Each stripe is drawn from its own rows' values, so any cut gives the same
// bytes.
Renderer::Renderer(int threads, int height, bool asNeeded)
    : height_(height),
      tileRows_((height + raster::kDepthTile - 1) / raster::kDepthTile),
      asNeeded_(asNeeded),
      stripes_(0),
      workers_(threads),
      workerData_(static_cast<std::size_t>(workers_.size())) {
    stripeTop_.assign(static_cast<std::size_t>(tileRows_) + 1, 0);
    stripeOfRow_.assign(static_cast<std::size_t>(height_), 0);
    stripeTaken_ = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(tileRows_));
    stripeNs_.assign(static_cast<std::size_t>(tileRows_), 0);
    if (workers_.size() > 1)
        for (WorkerData& data : workerData_) {
            data.bins.resize(static_cast<std::size_t>(tileRows_));
            data.cursors.resize(workerData_.size());
        }
}

void Renderer::cutStripes(int workers) {
    const int stripes = std::min(tileRows_, kStripesPerWorker * workers);
    if (sharedSlice_ >= rowCost_.size()) rowCost_.emplace_back();
    const std::vector<double>& cost = rowCost_[sharedSlice_];
    // Every tile row costs a little, so that rows drawn nothing last frame still share out.
    double total = 0;
    for (double c : cost) total += c;
    const double floor = cost.empty() || total <= 0 ? 1.0 : total / tileRows_ / 8;
    total += floor * tileRows_;
    stripes_ = stripes;
    double reached = 0;
    int row = 0;
    for (int s = 0; s < stripes; ++s) {
        stripeTop_[static_cast<std::size_t>(s)] = row * raster::kDepthTile;
        const double target = total * (s + 1) / stripes;
        // At least a tile row a stripe, and enough left for the stripes after it.
        do {
            reached += (cost.empty() ? 0.0 : cost[static_cast<std::size_t>(row)]) + floor;
            ++row;
        } while (row < tileRows_ - (stripes - 1 - s) && reached < target);
        if (s == stripes - 1) row = tileRows_;
    }
    stripeTop_[static_cast<std::size_t>(stripes)] = height_;
    for (int s = 0; s < stripes; ++s)
        for (int y = stripeTop_[static_cast<std::size_t>(s)];
             y < stripeTop_[static_cast<std::size_t>(s) + 1]; ++y)
            stripeOfRow_[static_cast<std::size_t>(y)] = static_cast<std::uint16_t>(s);
}

void Renderer::measureStripes() {
    // Each stripe's time is shared among its rows as the last estimate shared it (evenly, the
    // first time): as the cuts move from frame to frame the estimate learns where in a
    // stripe its time went.
    std::vector<double>& cost = rowCost_[sharedSlice_];
    if (cost.empty()) cost.assign(static_cast<std::size_t>(tileRows_), 1.0);
    for (int s = 0; s < stripes_; ++s) {
        const std::size_t first =
            static_cast<std::size_t>(stripeTop_[static_cast<std::size_t>(s)] / raster::kDepthTile);
        const std::size_t end = static_cast<std::size_t>(
            (stripeTop_[static_cast<std::size_t>(s) + 1] + raster::kDepthTile - 1) /
            raster::kDepthTile);
        double was = 0;
        for (std::size_t r = first; r < end; ++r) was += cost[r];
        const double now = static_cast<double>(stripeNs_[static_cast<std::size_t>(s)]);
        for (std::size_t r = first; r < end; ++r)
            cost[r] = was > 0 ? cost[r] * now / was : now / static_cast<double>(end - first);
    }
    ++sharedSlice_;
}

double Renderer::expectedNs(const record::Frame& frame) const {
    std::size_t meshTriangles = 0;
    for (const record::DrawWork& draw : frame.draws())
        if (draw.kind == record::DrawWork::Mesh) meshTriangles += draw.triangleCount;
    return kNsPerDraw * static_cast<double>(frame.draws().size()) +
           (kNsPerMeshTriangle + kNsPerPreparedMeshTriangle * preparedPart_) *
               static_cast<double>(meshTriangles);
}

void Renderer::render(const record::Frame& frame, const raster::Target& target) {
    // What each state's render states mean, once per state, for all its draws and masks.
    derived_.clear();
    for (const record::DeviceState& state : frame.states()) derived_.push_back(deriveState(state));
    int workers = asNeeded_ ? workersFor(expectedNs(frame), workers_.size()) : workers_.size();
    bool mayShare = workers_.size() > 1;
    std::size_t meshTriangles = 0;
    prepared_ = 0;
    sharedSlice_ = 0;
    std::size_t commands = kSliceCommands;
    std::size_t triangles = workers == 1 ? kSliceTrianglesAlone : kSliceTrianglesShared;
    for (std::size_t begin = 0; begin < frame.commands().size();) {
        const Slice slice = nextSlice(frame, begin, commands, triangles);
        try {
            renderSlice(frame, target, slice, workers, mayShare);
        } catch (const std::bad_alloc&) {
            // Only phase one takes memory, and it writes no pixel: the slice can be drawn
            // again, with less held at once.
            releaseBuffers();
            if (!mayShare && slice.end - slice.begin == 1) throw;
            if (mayShare) {
                workers = 1, mayShare = false;
                triangles = std::min(triangles, kSliceTrianglesAlone);
            } else {
                commands = std::max<std::size_t>(1, (slice.end - slice.begin) / 2);
                triangles = std::max<std::size_t>(1, triangles / 2);
            }
            continue;
        }
        begin = slice.end;
        meshTriangles += slice.triangles;
    }
    if (meshTriangles > 0)
        preparedPart_ =
            std::min(1.0, static_cast<double>(prepared_) / static_cast<double>(meshTriangles));
}

void Renderer::releaseBuffers() {
    for (WorkerData& data : workerData_) {
        std::vector<raster::Triangle>().swap(data.triangles);
        std::vector<Chunk>().swap(data.chunks);
        data.chunkUsed = 0;
    }
    std::vector<Chunk>().swap(spare_);
    for (WorkerData& data : workerData_)
        for (Bin& bin : data.bins)
            bin.blocks.clear(), bin.last = nullptr, bin.size = 0, bin.runs.clear();
    spareBlocks_.clear();
    spareBlocks_.shrink_to_fit();
    std::vector<DrawTriangles>().swap(drawTriangles_);
}

void Renderer::newBlock(Bin& bin) {
    std::unique_ptr<std::uint32_t[]> block;
    {
        std::lock_guard<std::mutex> lock(spareMutex_);
        if (!spareBlocks_.empty()) {
            block = std::move(spareBlocks_.back());
            spareBlocks_.pop_back();
        }
    }
    if (block == nullptr) block.reset(new std::uint32_t[kBinBlock]);
    bin.blocks.reserve(bin.blocks.size() + 1);
    bin.blocks.push_back(std::move(block));
    bin.last = bin.blocks.back().get();
}

const raster::Triangle* Renderer::stow(WorkerData& data, const raster::Triangle* triangles,
                                       std::size_t count) {
    // Triangles a chunk holds: big enough that taking one is rare, small enough that the
    // workers' last, partly filled ones waste little.
    constexpr std::size_t kChunkTriangles = 1024;
    if (count == 0) return nullptr;
    if (data.chunks.empty() || data.chunks.back().capacity - data.chunkUsed < count) {
        // A draw's triangles stay together: one too many for the chunk's rest starts another.
        Chunk chunk = {nullptr, 0};
        {
            std::lock_guard<std::mutex> lock(spareMutex_);
            for (std::size_t i = spare_.size(); i-- > 0;)
                if (spare_[i].capacity >= count) {
                    chunk = std::move(spare_[i]);
                    spare_[i] = std::move(spare_.back());
                    spare_.pop_back();
                    break;
                }
        }
        if (chunk.triangles == nullptr) {
            chunk.capacity = std::max(kChunkTriangles, count);
            chunk.triangles.reset(new raster::Triangle[chunk.capacity]);
        }
        data.chunks.reserve(data.chunks.size() + 1);
        data.chunks.push_back(std::move(chunk));
        data.chunkUsed = 0;
    }
    raster::Triangle* at = data.chunks.back().triangles.get() + data.chunkUsed;
    std::copy(triangles, triangles + count, at);
    data.chunkUsed += count;
    return at;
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
                           const Slice& slice, int workers, bool mayShare) {
    const std::size_t draws = slice.endDraw - slice.firstDraw;
    if (drawTriangles_.size() < draws) drawTriangles_.resize(draws);
    for (WorkerData& data : workerData_) {
        data.triangles.clear();
        for (Chunk& chunk : data.chunks) spare_.push_back(std::move(chunk));
        data.chunks.clear();
        data.chunkUsed = 0;
        for (Bin& bin : data.bins) {
            for (auto& block : bin.blocks) spareBlocks_.push_back(std::move(block));
            bin.blocks.clear(), bin.last = nullptr, bin.size = 0, bin.runs.clear();
        }
    }
    nextDraw_ = slice.firstDraw;
    if (workers == 1 ||
        (slice.end - slice.begin < kParallelCommands && slice.triangles < kParallelMeshTriangles)) {
        prepareDraws(frame, target, slice, 0, false);
        prepared_ += workerData_[0].triangles.size();
        // Their triangles stay where they are now that the buffer grows no more.
        for (std::size_t i = 0; i < draws; ++i)
            drawTriangles_[i].first = workerData_[0].triangles.data() + drawTriangles_[i].begin;
        // Phase two shared when its pixels call for it (as needed: by what they are expected to
        // cost; else by what the blending saved weighs against waking all the workers).
        int sharing = 1;
        if (mayShare && asNeeded_)
            sharing = workersFor(phaseTwoNs(slice), workers_.size());
        else if (mayShare && blendingOutweighsWaking(blendedPixels(frame, slice), workers_.size()))
            sharing = workers_.size();
        if (sharing > 1) {
            cutStripes(sharing);
            listBetween(frame, slice);
            for (std::size_t i = 0; i < draws; ++i) binDraw(i);
            rasteriseStripes(frame, target, slice, sharing);
        } else {
            rasterise(frame, target, slice);
        }
        return;
    }
    // First the draws are shared out a few at a time, each binned by the stripes it touches as
    // it is prepared; then the workers take stripes and rasterise, in call order, what touches
    // each.
    cutStripes(workers);
    listBetween(frame, slice);
    gSharedWorkers += workers;
    workers_.run([&](int worker) { prepareDraws(frame, target, slice, worker, true); }, workers);
    for (std::size_t i = 0; i < draws; ++i) prepared_ += drawTriangles_[i].count;
    rasteriseStripes(frame, target, slice, workers);
}

double Renderer::phaseTwoNs(const Slice& slice) const {
    std::int64_t triangles = 0, pixels = 0;
    for (std::size_t i = 0; i < slice.endDraw - slice.firstDraw; ++i) {
        const DrawTriangles& d = drawTriangles_[i];
        triangles += d.count;
        for (const raster::Triangle* t = trianglesBegin(d); t != trianglesEnd(d); ++t)
            pixels += (t->maxX - t->minX + 1) * (t->maxY - t->minY + 1);
    }
    return kNsPerPreparedTriangle * static_cast<double>(triangles) +
           kNsPerBoundedPixel * static_cast<double>(pixels);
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
                            const Slice& slice, int worker, bool binned) {
    const Counted counted(gPrepareNs);
    // Draws are taken a few at a time: one shared counter taken per draw by every worker
    // cost more than small draws themselves. A take is kDrawsPerTake consecutive draws from
    // slice.firstDraw (nextDraw_ starts there), all prepared by one worker: rasteriseStripe
    // finds a take's bin from the worker its first draw notes.
    for (std::size_t first = nextDraw_.fetch_add(kDrawsPerTake); first < slice.endDraw;
         first = nextDraw_.fetch_add(kDrawsPerTake)) {
        for (std::size_t i = first; i < std::min(first + kDrawsPerTake, slice.endDraw); ++i) {
            drawTriangles_[i - slice.firstDraw] = prepareDraw(frame, target, i, worker, binned);
            if (binned) binDraw(i - slice.firstDraw);
        }
    }
}

void Renderer::listBetween(const record::Frame& frame, const Slice& slice) {
    const std::size_t draws = slice.endDraw - slice.firstDraw;
    if (drawCommand_.size() < draws) drawCommand_.resize(draws);
    between_.clear();
    std::uint32_t drawn = 0;
    for (std::size_t k = slice.begin; k < slice.end; ++k) {
        if (frame.commands()[k].kind == record::Command::Draw)
            drawCommand_[drawn++] = static_cast<std::uint32_t>(k);
        else
            between_.push_back({static_cast<std::uint32_t>(k), drawn});
    }
}

void Renderer::binDraw(std::size_t drawInSlice) {
    const DrawTriangles& d = drawTriangles_[drawInSlice];
    WorkerData& data = workerData_[d.worker];
    // Prepared triangles lie within the target, so their stripes do too.
    const std::uint16_t* stripeOf = stripeOfRow_.data();
    Bin* bins = data.bins.data();
    for (std::uint32_t k = 0; k < d.count; ++k) {
        const raster::Triangle& t = d.first[k];
        for (int s = stripeOf[t.minY], last = stripeOf[t.maxY]; s <= last; ++s) file(bins[s], k);
    }
    // A run for each stripe the draw reached: those whose last triangle is now its.
    if (d.firstRow > d.lastRow) return;
    for (int s = stripeOf[d.firstRow], last = stripeOf[d.lastRow]; s <= last; ++s) {
        Bin& bin = data.bins[static_cast<std::size_t>(s)];
        const std::uint32_t end = bin.size;
        if (end > (bin.runs.empty() ? 0 : bin.runs.back().end))
            bin.runs.push_back({static_cast<std::uint32_t>(drawInSlice), end});
    }
}

Renderer::DrawTriangles Renderer::prepareDraw(const record::Frame& frame,
                                              const raster::Target& target, std::size_t index,
                                              int worker, bool stowed) {
    WorkerData& data = workerData_[static_cast<std::size_t>(worker)];
    std::vector<raster::Triangle>& triangles = data.triangles;
    const record::DrawWork& draw = frame.draws()[index];
    const std::size_t begin = triangles.size();
    const TriangleList out = {target.width, target.height, &triangles, target.referenceOnly};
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
    DrawTriangles d = {nullptr,
                       static_cast<std::uint32_t>(worker),
                       static_cast<std::uint32_t>(begin),
                       static_cast<std::uint32_t>(triangles.size() - begin),
                       std::numeric_limits<std::int32_t>::max(),
                       std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max(),
                       std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<float>::infinity()};
    for (std::size_t k = begin; k < triangles.size(); ++k) {
        const raster::Triangle& t = triangles[k];
        d.firstRow = std::min(d.firstRow, t.minY), d.lastRow = std::max(d.lastRow, t.maxY);
        d.firstColumn = std::min(d.firstColumn, t.minX),
        d.lastColumn = std::max(d.lastColumn, t.maxX);
        d.nearest = std::min({d.nearest, t.v[0].z, t.v[1].z, t.v[2].z});
    }
    if (stowed) {
        d.first = stow(data, triangles.data() + begin, d.count);
        triangles.clear();
    }
    return d;
}

void Renderer::rasterise(const record::Frame& frame, const raster::Target& target,
                         const Slice& slice) const {
    const Counted counted(gRasteriseNs);
    raster::Target drawing = target;  // each draw writes its index in the frame (inspect.h)
    for (std::size_t k = slice.begin; k < slice.end; ++k) {
        const record::Command& command = frame.commands()[k];
        drawing.draw = target.draw + static_cast<std::uint32_t>(k);
        if (command.kind != record::Command::Draw) {
            clearOrMask(frame, target, drawing, command, 0, height_ - 1);
            continue;
        }
        const DrawTriangles& d = drawTriangles_[command.index - slice.firstDraw];
        if (d.firstRow > d.lastRow) continue;
        const raster::Options& options = derived_[frame.draws()[command.index].state].raster;
        // An object wholly behind what its rows already hold draws nothing: one test for all
        // its triangles.
        if (raster::hiddenBehindDepth(target, options, raster::Rows(), d.nearest, d.firstColumn,
                                      d.lastColumn, d.firstRow, d.lastRow))
            continue;
        for (const raster::Triangle* t = trianglesBegin(d); t != trianglesEnd(d); ++t)
            raster::drawTriangle(drawing, options, *t);
    }
}

void Renderer::clearOrMask(const record::Frame& frame, const raster::Target& target,
                           const raster::Target& drawing, const record::Command& command, int first,
                           int last) const {
    auto touches = [&](std::int64_t top, std::int64_t bottom) {
        return top <= last && bottom >= first;
    };
    if (command.kind == record::Command::Clear) {
        const record::ClearWork& c = frame.clears()[command.index];
        if (touches(c.top, c.bottom - 1))
            raster::clearRect(
                target, {c.color, c.argb, c.depth, c.z},
                {c.left, std::max(c.top, first), c.right, std::min(c.bottom, last + 1)});
    } else if (command.kind == record::Command::Mask) {
        const record::MaskWork& m = frame.masks()[command.index];
        if (touches(m.y, m.y + m.height - 1))
            raster::drawCoverage(
                drawing, derived_[m.state].raster,
                {frame.maskBytes() + m.offset, m.x, m.y, m.width, m.height, m.pitch}, m.argb,
                {m.clipLeft, std::max(m.clipTop, first), m.clipRight,
                 std::min(m.clipBottom, last + 1)});
    }
}

void Renderer::rasteriseStripes(const record::Frame& frame, const raster::Target& target,
                                const Slice& slice, int workers) {
    // A stripe is drawn whole by one worker, in call order, so the bytes are the same whoever
    // draws it. Each worker first draws the stripes that are its own (every workers-th), so
    // that from slice to slice and frame to frame the same rows' colour and depth stay in the
    // same core's caches (taken from one counter, a stripe's rows went to a core that mostly
    // had to fetch them from another's); then it takes any stripe not yet taken, so none waits
    // on the busiest.
    for (int s = 0; s < stripes_; ++s) stripeTaken_[s].store(false, std::memory_order_relaxed);
    gSharedWorkers += workers;
    workers_.run(
        [&](int self) {
            const Counted counted(gRasteriseNs);
            auto take = [&](int s) {
                if (stripeTaken_[s].load(std::memory_order_relaxed) ||
                    stripeTaken_[s].exchange(true, std::memory_order_acquire))
                    return;
                const std::int64_t start = threadCpuNs();
                rasteriseStripe(frame, target, slice, s, self);
                stripeNs_[static_cast<std::size_t>(s)] = threadCpuNs() - start;
            };
            for (int s = self; s < stripes_; s += workers) take(s);
            for (int s = 0; s < stripes_; ++s) take((self + s) % stripes_);
        },
        workers);
    measureStripes();
}

void Renderer::rasteriseStripe(const record::Frame& frame, const raster::Target& target,
                               const Slice& slice, int stripe, int self) {
    // The stripe's rows: what reaches beyond them is drawn cut to them.
    const int top = stripeTop_[static_cast<std::size_t>(stripe)];
    const int bottom = stripeTop_[static_cast<std::size_t>(stripe) + 1] - 1;
    // Each preparing worker's runs follow the order of the draws it took, take after take:
    // walking the takes in order meets every run in call order, and the clears and masks are
    // drawn where they fall between them.
    std::vector<BinCursor>& cursors = workerData_[static_cast<std::size_t>(self)].cursors;
    std::fill(cursors.begin(), cursors.end(), BinCursor{0, 0});
    raster::Target drawing = target;  // each draw writes its index in the frame (inspect.h)
    std::size_t nextBetween = 0;
    auto drawBetween = [&](std::size_t drawsBefore) {
        for (; nextBetween < between_.size() && between_[nextBetween].drawsBefore <= drawsBefore;
             ++nextBetween) {
            const std::uint32_t k = between_[nextBetween].command;
            drawing.draw = target.draw + k;
            clearOrMask(frame, target, drawing, frame.commands()[k], top, bottom);
        }
    };
    const std::size_t draws = slice.endDraw - slice.firstDraw;
    for (std::size_t take = 0; take * kDrawsPerTake < draws; ++take) {
        // A take's draws were all prepared by one worker.
        const std::uint32_t worker = drawTriangles_[take * kDrawsPerTake].worker;
        const Bin& bin = workerData_[worker].bins[static_cast<std::size_t>(stripe)];
        BinCursor& at = cursors[worker];
        const std::size_t takeEnd = (take + 1) * kDrawsPerTake;
        for (; at.run < bin.runs.size() && bin.runs[at.run].draw < takeEnd; ++at.run) {
            const Run& run = bin.runs[at.run];
            const std::size_t first = at.triangle;
            at.triangle = run.end;
            drawBetween(run.draw);
            const DrawTriangles& d = drawTriangles_[run.draw];
            const raster::Options& options =
                derived_[frame.draws()[slice.firstDraw + run.draw].state].raster;
            // An object wholly behind what the stripe already holds draws nothing there: one
            // test for all its triangles.
            if (raster::hiddenBehindDepth(target, options, raster::Rows(), d.nearest, d.firstColumn,
                                          d.lastColumn, std::max<std::int64_t>(d.firstRow, top),
                                          std::min<std::int64_t>(d.lastRow, bottom)))
                continue;
            drawing.draw = target.draw + drawCommand_[run.draw];
            for (std::size_t i = first; i < run.end; ++i) {
                const raster::Triangle& t = d.first[bin.at(static_cast<std::uint32_t>(i))];
                if (t.minY >= top && t.maxY <= bottom) {
                    raster::drawTriangle(drawing, options, t);
                    continue;
                }
                raster::Triangle cut = t;
                cut.minY = std::max(t.minY, top), cut.maxY = std::min(t.maxY, bottom);
                raster::drawTriangle(drawing, options, cut);
            }
        }
    }
    drawBetween(draws);
}

}  // namespace quenlith::render
