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
#include <vector>

#include "support/headless_device.h"
#include "support/stage_rig.h"

namespace {

// Blocks of this size or more are refused while set.
std::atomic<std::size_t> gRefuseFrom{std::numeric_limits<std::size_t>::max()};

}  // namespace

void* operator new(std::size_t size) {
    if (size >= gRefuseFrom.load(std::memory_order_relaxed)) throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace quenlith::test {
namespace {

std::vector<std::uint32_t> drawn(int threads, std::size_t refuseFrom) {
    std::string stage = "StageName,Slices\n";
    for (int i = 0; i < 3200; ++i)  // 576,000 sphere triangles: many slices' worth
        stage += "Object,Sphere," + std::to_string(-150 + (i % 80) * 4) + "," +
                 std::to_string(-110 + (i / 80) * 6) + ",9\n";
    StageRig rig(threads);
    std::istringstream in(stage);
    rig.load(in);
    gRefuseFrom = refuseFrom;
    try {
        rig.frame();
    } catch (...) {
        gRefuseFrom = std::numeric_limits<std::size_t>::max();
        throw;
    }
    gRefuseFrom = std::numeric_limits<std::size_t>::max();
    std::vector<std::uint32_t> picture;
    for (int y = 0; y < rig.device.height(); ++y)
        for (int x = 0; x < rig.device.width(); ++x) picture.push_back(rig.device.pixel(x, y));
    return picture;
}

TEST(RendererOutOfMemory, a_frame_is_drawn_in_smaller_pieces_with_the_same_bytes) {
    const std::vector<std::uint32_t> whole = drawn(1, std::numeric_limits<std::size_t>::max());
    int covered = 0;
    for (std::uint32_t p : whole) covered += (p & 0xFFFFFF) != 0x282850;
    ASSERT_GT(covered, 100000);
    for (const int threads : {1, 4, 16}) {
        std::vector<std::uint32_t> pieces;
        ASSERT_NO_THROW(pieces = drawn(threads, std::size_t(1) << 20)) << threads << " workers";
        EXPECT_EQ(pieces, whole) << threads << " workers, blocks of 1 MB refused";
    }
}

}  // namespace
}  // namespace quenlith::test
