// The row-by-row edge walk against the definition it implements: for random triangles,
// every pixel is covered exactly when its centre is inside all three edges of the snapped
// triangle, an edge through the centre counting only when it is a top or a left edge.
// The same holds when the rows are shared out among workers in stripes.
#include <gtest/gtest.h>

#include <cstdint>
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
    // Whole, half and odd sub-pixel positions, some past the target's sides.
    std::uniform_int_distribution<int> coordinate(-20 * 4, 84 * 4);
    std::vector<std::uint32_t> color(kSize * kSize);
    Options options;
    options.cull = Cull::None;
    options.depthTest = false;
    const Target target = {color.data(), nullptr, kSize, kSize};
    int drawn = 0;
    for (int n = 0; n < 3000; ++n) {
        Vertex v[3];
        for (Vertex& vertex : v) {
            vertex = {coordinate(random) / 4.0f + (n % 7) / 256.0f,
                      coordinate(random) / 4.0f,
                      0,
                      255,
                      255,
                      255,
                      255,
                      1};
        }
        Triangle t;
        if (!prepareTriangle(kSize, kSize, options, v[0], v[1], v[2], &t)) continue;
        ++drawn;
        for (int stripes : {1, 3}) {
            std::fill(color.begin(), color.end(), 0u);
            for (int worker = 0; worker < stripes; ++worker)
                drawTriangle(target, options, t, Rows{8, stripes, worker});
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    ASSERT_EQ(color[y * kSize + x] != 0, insideByDefinition(t, x, y))
                        << "triangle " << n << " in " << stripes << " stripes, pixel " << x << ","
                        << y;
        }
    }
    EXPECT_GT(drawn, 1500) << "most random triangles draw something";
}

}  // namespace
}  // namespace quenlith::raster
