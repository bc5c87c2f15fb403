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
    std::uniform_real_distribution<float> x(-40, kWidth + 40), y(-40, kHeight + 40),
        colour(-20, 275), q(0.2f, 3.0f);
    struct Buffers {
        std::vector<std::uint32_t> color =
            std::vector<std::uint32_t>(kWidth * kHeight, 0xff282850u);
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
        // colour (the one-colour span), the rest shaded, some beyond 0..255: half of those with
        // vertices at different depths in the view (the perspective-correct span), half not.
        const float nearest = 0.9f - n * 0.002f;
        Vertex v[3];
        for (int i = 0; i < 3; ++i) {
            v[i] = {x(random),
                    y(random),
                    nearest - 0.0005f * i,
                    colour(random),
                    colour(random),
                    colour(random),
                    255,
                    n % 2 == 0 ? q(random) : 1.0f};
            if (n % 3 == 0 && i > 0) v[i].r = v[0].r, v[i].g = v[0].g, v[i].b = v[0].b;
        }
        Triangle t;
        if (!prepareTriangle(kWidth, kHeight, lessEqual, v[0], v[1], v[2], &t)) continue;
        ++drawn;
        drawTriangle(wide.target(), lessEqual, t);
        drawTriangle(narrow.target(), less, t);
    }
    EXPECT_GT(drawn, 300);
    EXPECT_EQ(std::memcmp(wide.color.data(), narrow.color.data(), wide.color.size() * 4), 0)
        << "colour";
    EXPECT_EQ(std::memcmp(wide.depth.data(), narrow.depth.data(), wide.depth.size() * 4), 0)
        << "depth";
    int differing = 0;
    for (std::size_t i = 0; i < wide.color.size(); ++i)
        differing += wide.color[i] != narrow.color[i];
    EXPECT_EQ(differing, 0);
}

// A big shaded triangle tilted steeply in depth: its near corner red at w = 1, its far ones blue
// at w = 10. On screen at barycentric weights l (near) and 1 - l (far), the colour is
// l * red / (l + (1 - l) / 10) plus the rest in blue, not the screen-linear mix. Worked by
// hand at three pixels, for the eight-wide spans (less or equal) and the pixel loop (less).
TEST(Spans, colours_across_a_face_tilted_in_depth_are_perspective_correct) {
    struct Pixel {
        int x, y;
        std::uint32_t rgb;
    };
    // (20, 20): l = 0.8, red 0.8 * 255 / 0.82 = 248.8, blue 0.2 * 25.5 / 0.82 = 6.2.
    // (50, 50): l = 0.5, red 127.5 / 0.55 = 231.8, blue 12.75 / 0.55 = 23.2 (linear: 128, 128).
    // (150, 20): l = 0.15, red 38.25 / 0.235 = 162.8, blue 21.675 / 0.235 = 92.2.
    const Pixel expected[] = {{20, 20, 0xF90006}, {50, 50, 0xE80017}, {150, 20, 0xA3005C}};
    for (const DepthFunc func : {DepthFunc::LessEqual, DepthFunc::Less}) {
        std::vector<std::uint32_t> color(kWidth * kHeight, 0xff000000u);
        std::vector<float> depth(kWidth * kHeight, 1.0f);
        const Target target = {color.data(), depth.data(), kWidth, kHeight};
        Options options;
        options.cull = Cull::None;
        options.depthFunc = func;
        const Vertex near = {0, 0, 0.1f, 255, 0, 0, 255, 1.0f};
        const Vertex farRight = {200, 0, 0.9f, 0, 0, 255, 255, 0.1f};
        const Vertex farDown = {0, 200, 0.9f, 0, 0, 255, 255, 0.1f};
        Triangle t;
        ASSERT_TRUE(prepareTriangle(kWidth, kHeight, options, near, farRight, farDown, &t));
        drawTriangle(target, options, t);
        for (const Pixel& p : expected)
            EXPECT_EQ(color[p.y * kWidth + p.x] & 0xFFFFFF, p.rgb)
                << p.x << "," << p.y << (func == DepthFunc::Less ? " (pixel loop)" : "");
    }
}

}  // namespace
}  // namespace quenlith::raster
