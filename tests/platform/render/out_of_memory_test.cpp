// Memory that runs out while the renderer prepares a frame's triangles, on worker threads
// and on the calling thread: the frame is drawn all the same, in smaller pieces, with the
// same bytes. Its own executable, since it replaces the allocator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_device.h"
#include "support/stage_rig.h"

namespace {

// Blocks of this size or more are refused while set, once gAllowed of them have been given.
std::atomic<std::size_t> gRefuseFrom{std::numeric_limits<std::size_t>::max()};
std::atomic<int> gAllowed{0};
// Only the one block after the allowed ones is refused, not every one after it.
std::atomic<bool> gRefuseOne{false};
// While set, only threads other than this one (the device's workers) are refused.
std::atomic<bool> gWorkersOnly{false};
std::thread::id gCaller;
std::atomic<int> gRefused{0};  // blocks refused so far

}  // namespace

void* operator new(std::size_t size) {
    if (size >= gRefuseFrom.load(std::memory_order_relaxed) &&
        !(gWorkersOnly && std::this_thread::get_id() == gCaller)) {
        const int left = gAllowed.fetch_sub(1);
        if (gRefuseOne ? left == 0 : left <= 0) {
            ++gRefused;
            throw std::bad_alloc();
        }
    }
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
// Kept out of line: GCC, inlining one where `new` was called, takes that `new` for the
// standard one and warns that its block reaches free().
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quenlith::test {
namespace {

struct Refusal {
    std::size_t from = std::numeric_limits<std::size_t>::max();  // blocks of this size or more
    int allowed = 0;                                             // given before the refusal
    bool one = false;                                            // only that one block refused
    bool workersOnly = false;                                    // never on the calling thread
};

std::vector<std::uint32_t> drawn(int threads, Refusal refusal, bool* anyRefused = nullptr) {
    std::string stage = "StageName,Slices\n";
    for (int i = 0; i < 3200; ++i)  // 576,000 sphere triangles: many slices' worth
        stage += "Object,Sphere," + std::to_string(-150 + (i % 80) * 4) + "," +
                 std::to_string(-110 + (i / 80) * 6) + ",9\n";
    StageRig rig(threads, false);  // every worker shares the frame, however light
    std::istringstream in(stage);
    rig.load(in);
    // Recorded first, so that only the drawing is refused.
    drawFrame(
        rig.device.get(), [&] { rig.stage->draw(); }, false);
    gCaller = std::this_thread::get_id();
    gAllowed = refusal.allowed;
    gRefuseOne = refusal.one;
    gWorkersOnly = refusal.workersOnly;
    gRefuseFrom = refusal.from;
    auto stop = [] {
        gRefuseFrom = std::numeric_limits<std::size_t>::max();
        gRefuseOne = false;
        gWorkersOnly = false;
    };
    try {
        rig.device->Present(nullptr, nullptr, nullptr, nullptr);
    } catch (...) {
        stop();
        throw;
    }
    stop();
    if (anyRefused != nullptr) *anyRefused = gAllowed.load() < 0;
    std::vector<std::uint32_t> picture;
    for (int y = 0; y < rig.device.height(); ++y)
        for (int x = 0; x < rig.device.width(); ++x) picture.push_back(rig.device.pixel(x, y));
    return picture;
}

TEST(RendererOutOfMemory, a_frame_is_drawn_in_smaller_pieces_with_the_same_bytes) {
    const std::vector<std::uint32_t> whole = drawn(1, {});
    int covered = 0;
    for (std::uint32_t p : whole) covered += (p & 0xFFFFFF) != 0x282850;
    ASSERT_GT(covered, 100000);
    // Blocks of 64 KB or more: a shared slice's chunks of triangles among them.
    for (const int threads : {1, 4, 16}) {
        std::vector<std::uint32_t> pieces;
        const int refusedBefore = gRefused;
        ASSERT_NO_THROW(pieces = drawn(threads, {std::size_t(1) << 16})) << threads << " workers";
        EXPECT_EQ(pieces, whole) << threads << " workers, blocks of 64 KB refused";
        EXPECT_GT(gRefused - refusedBefore, 0) << threads << " workers: nothing was refused";
    }
}

// A worker, and a worker alone, runs out while it prepares its share of a slice: the caller
// still has memory, so the frame is drawn whole or the failure comes out of Present; never
// drawn without the worker's draws. The workers make hundreds of allocations in all (the
// bins' growth, mostly): each of the first sixteen and every 64th after is refused in turn.
// Blocks of 64 KB or more (the shared slices' chunks of triangles and blocks of bins) are
// refused in turn too, where a worker is the one that takes them: which thread first needs a
// chunk depends on timing, so those may all go to the caller.
TEST(RendererOutOfMemory, a_worker_alone_out_of_memory_draws_the_whole_frame) {
    const std::vector<std::uint32_t> whole = drawn(4, {});
    for (const std::size_t from : {std::size_t(1), std::size_t(1) << 16}) {
        int refused = 0;
        for (int allowed = 0;; allowed += allowed < 16 ? 1 : 64) {
            bool anyRefused = false;
            std::vector<std::uint32_t> picture;
            try {
                picture = drawn(4, {from, allowed, true, true}, &anyRefused);
            } catch (const std::bad_alloc&) {
                ++refused;  // out of memory said so
                continue;
            }
            EXPECT_EQ(picture, whole) << "a worker's allocation of " << from
                                      << " bytes or more refused after " << allowed;
            if (!anyRefused) break;  // past the workers' last allocation
            ++refused;
        }
        if (from == 1) {
            EXPECT_GT(refused, 3) << "no worker's allocation was refused";
        }
    }
}

// Whichever single allocation of the drawing fails, however far into it, the frame is drawn
// with the same bytes or the failure comes out of Present: never a half-grown buffer used
// by a later draw. A small stage, so that every allocation Present makes can be refused in
// turn; the frame is recorded before, so that only the drawing is refused.
struct Refused {
    bool thrown = false;      // bad_alloc came out of Present
    bool anyRefused = false;  // an allocation was refused at all
    std::vector<std::uint32_t> picture;
};
Refused presentRefusingAfter(int threads, int allowed) {
    std::string stage = "StageName,Few\n";
    for (int i = 0; i < 24; ++i)
        stage += "Object," + std::string(i % 2 ? "Box" : "Sphere") + "," +
                 std::to_string(-120 + i * 10) + "," + std::to_string(-60 + (i % 5) * 30) +
                 (i % 2 ? ",30,20,40\n" : ",25\n");
    StageRig rig(threads, false);  // every worker shares the frame, however light
    std::istringstream in(stage);
    rig.load(in);
    drawFrame(
        rig.device.get(), [&] { rig.stage->draw(); }, false);
    Refused r;
    gAllowed = allowed;
    gRefuseOne = true;
    gRefuseFrom = allowed < 0 ? std::numeric_limits<std::size_t>::max() : 1;
    try {
        rig.device->Present(nullptr, nullptr, nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        r.thrown = true;
    }
    gRefuseFrom = std::numeric_limits<std::size_t>::max();
    gRefuseOne = false;
    r.anyRefused = allowed >= 0 && gAllowed.load() < 0;
    for (int y = 0; y < rig.device.height(); ++y)
        for (int x = 0; x < rig.device.width(); ++x) r.picture.push_back(rig.device.pixel(x, y));
    return r;
}

TEST(RendererOutOfMemory, any_one_allocation_refused_while_drawing_keeps_the_bytes) {
    for (const int threads : {1, 4}) {
        const std::vector<std::uint32_t> whole = presentRefusingAfter(threads, -1).picture;
        int refusedAndDrawn = 0;
        for (int allowed = 0;; ++allowed) {
            ASSERT_LT(allowed, 10000) << "the drawing never stopped allocating";
            const Refused r = presentRefusingAfter(threads, allowed);
            if (!r.anyRefused) {
                EXPECT_FALSE(r.thrown);
                EXPECT_EQ(r.picture, whole) << threads << " workers";
                break;
            }
            if (r.thrown) continue;  // out of memory said so, drawn or not
            ++refusedAndDrawn;
            EXPECT_EQ(r.picture, whole) << threads << " workers, refused after " << allowed;
        }
        EXPECT_GT(refusedAndDrawn, 0) << threads << " workers: no refusal was drawn through";
    }
}

}  // namespace
}  // namespace quenlith::test
