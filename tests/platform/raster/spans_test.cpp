// The eight-wide spans against the pixel loop: the same triangles drawn into two targets
// alike but for Target::referenceOnly must leave the same bytes, colour and depth alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "raster/rasterizer.h"

namespace quenlith::raster {
namespace {

constexpr int kWidth = 160, kHeight = 120;

struct Buffers {
    std::vector<std::uint32_t> color = std::vector<std::uint32_t>(kWidth * kHeight, 0xff282850u);
    std::vector<float> depth = std::vector<float>(kWidth * kHeight, 1.0f);
    Target target(bool referenceOnly) {
        Target t = {color.data(), depth.data(), kWidth, kHeight};
        t.referenceOnly = referenceOnly;
        return t;
    }
};

TEST(Spans, eight_wide_spans_write_the_pixel_loops_bytes) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> x(-40, kWidth + 40), y(-40, kHeight + 40),
        colour(-20, 275), depth(0.05f, 0.95f), q(0.2f, 3.0f), alpha(0, 254);
    Buffers fast, reference;
    // Source-over blending on: opaque triangles take the opaque spans, the others blend.
    Options options;
    options.cull = Cull::None;
    options.blend = true;
    options.source = Factor::SrcAlpha;
    options.destination = Factor::InvSrcAlpha;
    std::map<SpanPath, int> taken;
    int walked = 0;  // fast triangles whose edges are walked
    for (int n = 0; n < 600; ++n) {
        // Depths at random, so that triangles cross and hide one another; every fourth lies
        // flat at one of three depths, so that some meet an equal depth. Every third is of one
        // colour, the rest shaded, some beyond 0..255: half of those with vertices at different
        // depths in the view (perspective-correct), half not. Every fifth is see-through.
        Vertex v[3];
        const float a = n % 5 == 0 ? alpha(random) : 255;
        const float level = 0.3f + 0.2f * static_cast<float>(n % 3);
        for (int i = 0; i < 3; ++i) {
            v[i] = {x(random),
                    y(random),
                    n % 4 == 0 ? level : depth(random),
                    colour(random),
                    colour(random),
                    colour(random),
                    a,
                    n % 2 == 0 ? q(random) : 1.0f};
            if (n % 3 == 0 && i > 0) v[i].r = v[0].r, v[i].g = v[0].g, v[i].b = v[0].b;
        }
        Triangle t;
        if (!prepareTriangle(kWidth, kHeight, options, v[0], v[1], v[2], &t)) continue;
        ++taken[spanPath(fast.target(false), options, t)];
        if (spanPath(fast.target(false), options, t) != SpanPath::Reference)
            walked += rowFinder(t) == RowFinder::Walked;
        ASSERT_EQ(spanPath(reference.target(true), options, t), SpanPath::Reference);
        drawTriangle(fast.target(false), options, t);
        drawTriangle(reference.target(true), options, t);
    }
    for (SpanPath path : {SpanPath::SolidEight, SpanPath::GouraudEight, SpanPath::PerspectiveEight,
                          SpanPath::OverSolidEight})
        EXPECT_GT(taken[path], 25) << "path " << static_cast<int>(path);
    EXPECT_GT(walked, 100);
    int differing = 0;
    for (std::size_t i = 0; i < fast.color.size(); ++i)
        differing += fast.color[i] != reference.color[i];
    EXPECT_EQ(differing, 0) << "colour";
    EXPECT_EQ(std::memcmp(fast.depth.data(), reference.depth.data(), fast.depth.size() * 4), 0)
        << "depth";
}

// Where the fast paths work on part of a window of eight, what they can get wrong: narrow
// triangles (their rows found from the edges at eight or sixteen columns at once), rows of
// one to seven pixels and the tails of longer ones (eight lanes of which only some are the
// span's), at the target's left and right sides and in targets narrower than eight, among
// pixels other draws left (which the lanes outside a span must leave as they were), with
// the rows shared out among workers and the depth partly still pending a clear. Each target
// is drawn by the fast paths in three workers' stripes and by the pixel loop in one.
TEST(Spans, narrow_triangles_and_short_rows_write_the_pixel_loops_bytes_beside_other_pixels) {
    constexpr int kRows = 40;
    std::mt19937 random(20261225);
    std::uniform_real_distribution<float> unit(0, 1), colour(-20, 275), alpha(0, 254);
    Options options;
    options.cull = Cull::None;
    options.blend = true;
    options.source = Factor::SrcAlpha;
    options.destination = Factor::InvSrcAlpha;
    std::map<RowFinder, int> finders;  // of the triangles on a fast path, in every target
    for (const int width : {160, 9, 8, 5}) {
        SCOPED_TRACE(width);
        const std::size_t size = static_cast<std::size_t>(width) * kRows;
        // What other draws left: every pixel its own colour and depth.
        std::vector<std::uint32_t> fastColor(size), referenceColor(size);
        std::vector<float> fastDepth(size), referenceDepth(size);
        for (std::size_t i = 0; i < size; ++i) {
            fastColor[i] = referenceColor[i] = 0xff000000u | (random() & 0xffffffu);
            fastDepth[i] = referenceDepth[i] = 0.2f + 0.8f * unit(random);
        }
        const int columns = (width + kDepthTile - 1) / kDepthTile;
        std::vector<float> bounds(static_cast<std::size_t>(columns) * (kRows / kDepthTile), 1.0f);
        std::vector<std::uint8_t> stale(bounds.size(), kTileStale);
        DepthTiles tiles = {bounds.data(), stale.data(), columns};
        Target fast = {fastColor.data(), fastDepth.data(), width, kRows, &tiles};
        Target reference = {referenceColor.data(), referenceDepth.data(), width, kRows};
        reference.referenceOnly = true;
        // Depth cleared under the lower rows: whole tiles of it pending in the fast target.
        const Rect lower = {0, 24, width, kRows};
        clearRect(fast, {false, 0, true, 0.7f}, lower);
        clearRect(reference, {false, 0, true, 0.7f}, lower);
        std::map<SpanPath, int> taken;
        int narrow = 0;
        for (int n = 0; n < 1500; ++n) {
            // Up to seventeen columns wide, a fifth of them at most two; up to twelve rows
            // tall, but every seventh thousands of rows (edges too long for 32-bit lanes);
            // anywhere along the target, sides included.
            const float across = n % 5 == 0 ? 0.3f + 2.0f * unit(random) : 17.0f * unit(random);
            const float cx = -3.0f + (width + 6.0f) * unit(random),
                        cy = -2.0f + 44.0f * unit(random);
            const float a = n % 4 == 0 ? alpha(random) : 255;
            Vertex v[3];
            for (Vertex& vertex : v)
                vertex = {cx + across * (unit(random) - 0.5f),
                          cy + (n % 7 == 0 ? 6000.0f : 12.0f) * (unit(random) - 0.5f),
                          0.05f + 0.9f * unit(random),
                          colour(random),
                          colour(random),
                          colour(random),
                          a,
                          n % 3 == 0 ? 0.2f + 2.8f * unit(random) : 1.0f};
            // A third of one colour, the rest shaded (half of those perspective-correct).
            if (n % 3 == 1)
                for (Vertex& vertex : v) vertex.r = v[0].r, vertex.g = v[0].g, vertex.b = v[0].b;
            Triangle t;
            if (!prepareTriangle(width, kRows, options, v[0], v[1], v[2], &t)) continue;
            ++taken[spanPath(fast, options, t)];
            if (spanPath(fast, options, t) != SpanPath::Reference) ++finders[rowFinder(t)];
            narrow += t.maxX - t.minX < 16;
            for (int worker = 0; worker < 3; ++worker)
                drawTriangle(fast, options, t, Rows{kDepthTile, 3, worker});
            drawTriangle(reference, options, t);
        }
        settleDepth(fast);
        for (SpanPath path : {SpanPath::SolidEight, SpanPath::GouraudEight,
                              SpanPath::PerspectiveEight, SpanPath::OverSolidEight})
            EXPECT_GT(taken[path], 50) << "path " << static_cast<int>(path);
        EXPECT_GT(narrow, 700);
        int differing = 0, first = -1;
        for (std::size_t i = 0; i < size; ++i)
            if (fastColor[i] != referenceColor[i] || fastDepth[i] != referenceDepth[i]) {
                if (first < 0) first = static_cast<int>(i);
                ++differing;
            }
        EXPECT_EQ(differing, 0) << "first at " << first % width << "," << first / width;
    }
    // Every narrow triangle's finder (the wide ones' walk is the first test's).
    for (RowFinder finder : {RowFinder::Direct, RowFinder::Lanes32x8, RowFinder::Lanes64x8,
                             RowFinder::Lanes32x16, RowFinder::Lanes64x16})
        EXPECT_GT(finders[finder], 10) << "row finder " << static_cast<int>(finder);
}

// A big shaded triangle tilted steeply in depth: its near corner red at w = 1, its far ones
// blue at w = 10 (right) and green at w = 4 (down), three different 1/w so that no two
// corners' can be swapped unseen. On screen at barycentric weights l0 (near), l1 (right) and
// l2 (down), each corner's colour weighs li * qi / (l0 + 0.1 l1 + 0.25 l2), not li as a
// screen-linear mix would. Worked by hand at five pixels, for the eight-wide spans and for
// the pixel loop (the reference switch).
TEST(Spans, colours_across_a_face_tilted_in_depth_are_perspective_correct) {
    struct Pixel {
        int x, y;
        std::uint32_t rgb;
    };
    // (20, 20): l = .8, .1, .1; D = .835: red 204 / .835 = 244.3, green 6.375 / .835 = 7.6,
    //   blue 2.55 / .835 = 3.1 (swapping the far corners' 1/w gives green 3, blue 8).
    // (50, 50): l = .5, .25, .25; D = .5875: red 217.0, green 27.1, blue 10.9.
    // (80, 40): l = .4, .4, .2; D = .49: red 208.2, green 26.0, blue 20.8.
    // (20, 100): l = .4, .1, .5; D = .535: red 190.7, green 59.6, blue 4.8.
    // (140, 10): l = .25, .7, .05; D = .3325: red 191.7, green 9.6, blue 53.7.
    const Pixel expected[] = {{20, 20, 0xF40803},
                              {50, 50, 0xD91B0B},
                              {80, 40, 0xD01A15},
                              {20, 100, 0xBF3C05},
                              {140, 10, 0xC00A36}};
    for (const bool referenceOnly : {false, true}) {
        Buffers buffers;
        const Target target = buffers.target(referenceOnly);
        const std::vector<std::uint32_t>& color = buffers.color;
        Options options;
        options.cull = Cull::None;
        const Vertex near = {0, 0, 0.1f, 255, 0, 0, 255, 1.0f};
        const Vertex farRight = {200, 0, 0.9f, 0, 0, 255, 255, 0.1f};
        const Vertex farDown = {0, 200, 0.9f, 0, 255, 0, 255, 0.25f};
        Triangle t;
        ASSERT_TRUE(prepareTriangle(kWidth, kHeight, options, near, farRight, farDown, &t));
        ASSERT_EQ(spanPath(target, options, t),
                  referenceOnly ? SpanPath::Reference : SpanPath::PerspectiveEight);
        drawTriangle(target, options, t);
        for (const Pixel& p : expected)
            EXPECT_EQ(color[p.y * kWidth + p.x] & 0xFFFFFF, p.rgb)
                << p.x << "," << p.y << (referenceOnly ? " (pixel loop)" : "");
    }
}

}  // namespace
}  // namespace quenlith::raster
