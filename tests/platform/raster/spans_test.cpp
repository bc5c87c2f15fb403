// The eight-wide spans against the pixel loop. Under the default depth compare (less or
// equal) opaque spans go eight pixels at a time; under "less" they go pixel by pixel. Where no
// depth is ever equal the two must write the same bytes, colour and depth alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "raster/rasterizer.h"

namespace quenlith::raster {
namespace {

constexpr int kWidth = 160, kHeight = 120;

TEST(Spans, eight_wide_spans_write_the_pixel_loops_bytes) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> x(-40, kWidth + 40), y(-40, kHeight + 40), colour(-20, 275);
    struct Buffers {
        std::vector<std::uint32_t> color = std::vector<std::uint32_t>(kWidth * kHeight, 0xff282850u);
        std::vector<float> depth = std::vector<float>(kWidth * kHeight, 1.0f);
        Target target() { return {color.data(), depth.data(), kWidth, kHeight}; }
    } wide, narrow;
    Options lessEqual;
    lessEqual.cull = Cull::None;
    Options less = lessEqual;
    less.depthFunc = DepthFunc::Less;
    int drawn = 0;
    for (int n = 0; n < 400; ++n) {
        // Each triangle lies wholly nearer than the ones before, with depths that differ
        // across it, so no depth compare ever meets an equal value. Every third is of one
        // colour (the one-colour span), the rest shaded (the Gouraud span), some beyond 0..255.
        const float nearest = 0.9f - n * 0.002f;
        Vertex v[3];
        for (int i = 0; i < 3; ++i) {
            v[i] = {x(random), y(random), nearest - 0.0005f * i, colour(random), colour(random), colour(random), 255};
            if (n % 3 == 0 && i > 0) v[i].r = v[0].r, v[i].g = v[0].g, v[i].b = v[0].b;
        }
        Triangle t;
        if (!prepareTriangle(kWidth, kHeight, lessEqual, v[0], v[1], v[2], &t)) continue;
        ++drawn;
        drawTriangle(wide.target(), lessEqual, t);
        drawTriangle(narrow.target(), less, t);
    }
    EXPECT_GT(drawn, 300);
    EXPECT_EQ(std::memcmp(wide.color.data(), narrow.color.data(), wide.color.size() * 4), 0) << "colour";
    EXPECT_EQ(std::memcmp(wide.depth.data(), narrow.depth.data(), wide.depth.size() * 4), 0) << "depth";
    int differing = 0;
    for (std::size_t i = 0; i < wide.color.size(); ++i) differing += wide.color[i] != narrow.color[i];
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace quenlith::raster
