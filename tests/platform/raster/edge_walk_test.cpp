// The row-by-row edge walk against the definition it implements: for random triangles,
// every pixel is covered exactly when its centre is inside all three edges of the snapped
// triangle, an edge through the centre counting only when it is a top or a left edge.
// The same holds when the rows are shared out among workers in stripes, and for the rows of
// the fast paths (the default depth test on), found another way for narrow triangles.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "raster/rasterizer.h"

namespace quenlith::raster {
namespace {

constexpr int kSize = 64;
constexpr std::int64_t kSub = 256;  // positions snap to 1/256 pixel

// Coverage by evaluating the edge functions of the snapped, clockwise triangle directly.
bool insideByDefinition(const Triangle& t, int px, int py) {
    const std::int64_t X = px * kSub, Y = py * kSub;
    for (int i = 0; i < 3; ++i) {
        const int a = (i + 1) % 3, b = (i + 2) % 3;
        const std::int64_t dx = t.x[b] - t.x[a], dy = t.y[b] - t.y[a];
        const std::int64_t e = dx * (Y - t.y[a]) - dy * (X - t.x[a]);
        const bool topOrLeft = (dy == 0 && dx > 0) || dy < 0;
        if (e < 0 || (e == 0 && !topOrLeft)) return false;
    }
    return true;
}

TEST(EdgeWalk, random_triangles_cover_exactly_the_pixels_the_edge_functions_give) {
    std::mt19937 random(20261222);
    // Whole, half and odd sub-pixel positions, some past the target's sides; every other
    // triangle within a box of at most 18 pixels, most of those narrow.
    std::uniform_int_distribution<int> coordinate(-20 * 4, 84 * 4), small(0, 18 * 4);
    std::vector<std::uint32_t> color(kSize * kSize);
    std::vector<float> depth(kSize * kSize);
    Options options;
    options.cull = Cull::None;
    int drawn = 0, narrow = 0;
    std::map<RowFinder, int> finders;  // the fast path's, for each triangle
    for (int n = 0; n < 3000; ++n) {
        Vertex v[3];
        const int left = coordinate(random), top = coordinate(random);
        const int across = small(random) * (n % 4 == 1 ? 1 : 3) / 3;
        for (Vertex& vertex : v) {
            const bool near = n % 2 == 1;
            const int x = near ? left + small(random) % (across + 1) : coordinate(random);
            const int y = near ? top + small(random) : coordinate(random);
            vertex = {x / 4.0f + (n % 7) / 256.0f, y / 4.0f, 0, 255, 255, 255, 255, 1};
        }
        Triangle t;
        if (!prepareTriangle(kSize, kSize, options, v[0], v[1], v[2], &t)) continue;
        ++drawn;
        narrow += t.maxX - t.minX < 16;
        ++finders[rowFinder(t)];
        for (const bool fast : {false, true})
            for (int stripes : {1, 3}) {
                // The pixel loop without a depth buffer, the fast solid path with one.
                options.depthTest = fast;
                const Target target = {color.data(), fast ? depth.data() : nullptr, kSize, kSize};
                ASSERT_EQ(spanPath(target, options, t) != SpanPath::Reference, fast);
                std::fill(color.begin(), color.end(), 0u);
                std::fill(depth.begin(), depth.end(), 1.0f);
                for (int worker = 0; worker < stripes; ++worker)
                    drawTriangle(target, options, t, Rows{8, stripes, worker});
                for (int y = 0; y < kSize; ++y)
                    for (int x = 0; x < kSize; ++x)
                        ASSERT_EQ(color[y * kSize + x] != 0, insideByDefinition(t, x, y))
                            << "triangle " << n << (fast ? " (fast)" : "") << " in " << stripes
                            << " stripes, pixel " << x << "," << y;
            }
    }
    EXPECT_GT(drawn, 1500) << "most random triangles draw something";
    EXPECT_GT(narrow, 700) << "many within sixteen columns";
    // Edges this short always fit 32-bit lanes: spans_test reaches the 64-bit ones.
    for (RowFinder finder :
         {RowFinder::Direct, RowFinder::Lanes32x8, RowFinder::Lanes32x16, RowFinder::Walked})
        EXPECT_GT(finders[finder], 100) << "row finder " << static_cast<int>(finder);
}

}  // namespace
}  // namespace quenlith::raster
