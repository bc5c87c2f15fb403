// Every blend factor pair, depth compare, shade mode and cull mode the device accepts, drawn
// through the API and read back pixel by pixel against a model of what each means: the blend
// in double precision, the compare on the stored and the drawn depth, flat shading as the
// first vertex's colour, culling as the winding on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/rasterizer.h"
#include "support/headless_device.h"

namespace quenlith::test {
namespace {

constexpr std::uint32_t kBackground = 0xff282850;

struct Factor {
    D3DBLEND value;
    const char* name;
    // The factor in [0, 1] for a source channel and alpha, each a byte.
    double (*of)(double channel, double alpha);
};
const Factor kFactors[] = {
    {D3DBLEND_ZERO, "ZERO", [](double, double) { return 0.0; }},
    {D3DBLEND_ONE, "ONE", [](double, double) { return 1.0; }},
    {D3DBLEND_SRCCOLOR, "SRCCOLOR", [](double c, double) { return c / 255; }},
    {D3DBLEND_INVSRCCOLOR, "INVSRCCOLOR", [](double c, double) { return 1 - c / 255; }},
    {D3DBLEND_SRCALPHA, "SRCALPHA", [](double, double a) { return a / 255; }},
    {D3DBLEND_INVSRCALPHA, "INVSRCALPHA", [](double, double a) { return 1 - a / 255; }},
};

// Background column x: every byte in red, its complement in green, a scramble in blue.
std::uint32_t backgroundByte(int x, int channel) {
    const std::uint32_t v = static_cast<std::uint32_t>(x % 256);
    return channel == 0 ? v : channel == 1 ? 255 - v : (v * 7) & 0xFF;
}

// source * sourceFactor + destination * destinationFactor per channel, clamped to 1 and
// rounded to the nearest byte (never a tie: the exact value is a whole number of 255ths).
TEST(Variants, every_blend_factor_pair_gives_the_double_precision_blend) {
    constexpr int kColumns = 256;
    HeadlessDevice device(kColumns, 4);
    const std::uint32_t sources[] = {0x00F03500u, 0x4DFF80C0u, 0xC8102030u, 0xFFF0F0F0u};
    int compared = 0;
    for (const Factor& source : kFactors) {
        for (const Factor& destination : kFactors) {
            for (const std::uint32_t argb : sources) {
                for (LONG x = 0; x < kColumns; ++x) {
                    const D3DRECT column = {x, 0, x + 1, 4};
                    device->Clear(1, &column, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                                  0xFF000000u | backgroundByte(x, 0) << 16 |
                                      backgroundByte(x, 1) << 8 | backgroundByte(x, 2),
                                  1.0f, 0);
                }
                device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                device->SetRenderState(D3DRS_SRCBLEND, source.value);
                device->SetRenderState(D3DRS_DESTBLEND, destination.value);
                drawQuad(device, 0, 0, kColumns, 4, 0.5f, argb);
                const double alpha = argb >> 24;
                for (int x = 0; x < kColumns; ++x) {
                    std::uint32_t expected = 0;
                    for (int c = 0; c < 3; ++c) {
                        const double s = (argb >> (16 - 8 * c)) & 0xFF;
                        const double d = backgroundByte(x, c);
                        const double exact =
                            s / 255 * source.of(s, alpha) + d / 255 * destination.of(s, alpha);
                        expected |=
                            static_cast<std::uint32_t>(std::lround(255 * std::min(exact, 1.0)))
                            << (16 - 8 * c);
                    }
                    ASSERT_EQ(device.pixel(x, 2), expected)
                        << source.name << " x " << destination.name << ", source " << std::hex
                        << argb << ", column " << std::dec << x;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, 36 * 4 * kColumns);
}

// With blending off the factors count for nothing.
TEST(Variants, blend_factors_without_blending_leave_the_source) {
    HeadlessDevice device(64, 4);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    drawQuad(device, 0, 0, 64, 4, 0.5f, 0x40123456);
    for (int x = 0; x < 64; ++x) EXPECT_EQ(device.pixel(x, 2), 0x123456u) << x;
}

struct Compare {
    D3DCMPFUNC value;
    raster::DepthFunc func;
    const char* name;
    bool (*passes)(double drawn, double stored);
};
const Compare kCompares[] = {
    {D3DCMP_NEVER, raster::DepthFunc::Never, "NEVER", [](double, double) { return false; }},
    {D3DCMP_LESS, raster::DepthFunc::Less, "LESS", [](double z, double s) { return z < s; }},
    {D3DCMP_EQUAL, raster::DepthFunc::Equal, "EQUAL", [](double z, double s) { return z == s; }},
    {D3DCMP_LESSEQUAL, raster::DepthFunc::LessEqual, "LESSEQUAL",
     [](double z, double s) { return z <= s; }},
    {D3DCMP_GREATER, raster::DepthFunc::Greater, "GREATER",
     [](double z, double s) { return z > s; }},
    {D3DCMP_NOTEQUAL, raster::DepthFunc::NotEqual, "NOTEQUAL",
     [](double z, double s) { return z != s; }},
    {D3DCMP_GREATEREQUAL, raster::DepthFunc::GreaterEqual, "GREATEREQUAL",
     [](double z, double s) { return z >= s; }},
    {D3DCMP_ALWAYS, raster::DepthFunc::Always, "ALWAYS", [](double, double) { return true; }},
};

// Bands of stored depth around the drawn one, each wide enough for the eight-wide spans.
constexpr float kDrawn = 0.5f;
const float kStored[] = {
    0.0f, 0.25f, std::nextafter(kDrawn, 0.0f), kDrawn, std::nextafter(kDrawn, 1.0f), 0.75f, 1.0f};
constexpr int kBand = 11, kBands = 7, kRows = 6;

// A quad at one depth over bands of stored depth: where the compare passes it shows and,
// with depth writes on, leaves its depth; elsewhere the band keeps its colour and depth.
TEST(Variants, every_depth_compare_draws_where_the_compare_holds) {
    const std::uint32_t red = 0xffff0000;
    for (const Compare& compare : kCompares) {
        for (const BOOL write : {TRUE, FALSE}) {
            HeadlessDevice device(kBand * kBands, kRows);
            for (LONG band = 0; band < kBands; ++band) {
                const D3DRECT rect = {band * kBand, 0, (band + 1) * kBand, kRows};
                device->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground,
                              kStored[band], 0);
            }
            device->SetRenderState(D3DRS_ZFUNC, compare.value);
            device->SetRenderState(D3DRS_ZWRITEENABLE, write);
            drawQuad(device, 0, 0, kBand * kBands, kRows, kDrawn, red);
            for (int x = 0; x < kBand * kBands; ++x) {
                const float stored = kStored[x / kBand];
                const bool shows = compare.passes(kDrawn, stored);
                ASSERT_EQ(device.pixel(x, 3), shows ? 0xff0000u : kBackground & 0xFFFFFF)
                    << compare.name << (write ? "" : " without writes") << ", stored " << stored
                    << ", column " << x;
                ASSERT_EQ(device.depth(x, 3), shows && write ? kDrawn : stored)
                    << compare.name << (write ? "" : " without writes") << ", column " << x;
            }
        }
    }
}

// Glyph coverage is drawn at depth 0 through the same compares (the text sprite's pixels).
TEST(Variants, every_depth_compare_holds_for_glyph_coverage_at_depth_zero) {
    const float stored[] = {0.0f, 0.5f, 1.0f};
    const int width = 3 * kBand;
    const std::vector<std::uint8_t> mask(width * kRows, 255);
    for (const Compare& compare : kCompares) {
        for (const bool write : {true, false}) {
            std::vector<std::uint32_t> color(width * kRows, kBackground);
            std::vector<float> depth(width * kRows);
            for (int i = 0; i < width * kRows; ++i) depth[i] = stored[(i % width) / kBand];
            const raster::Target target = {color.data(), depth.data(), width, kRows};
            raster::Options options;
            options.depthFunc = compare.func;
            options.depthWrite = write;
            raster::drawCoverage(target, options, {mask.data(), 0, 0, width, kRows, width},
                                 0xff00ff00u, {0, 0, width, kRows});
            for (int x = 0; x < width; ++x) {
                const bool shows = compare.passes(0.0, stored[x / kBand]);
                ASSERT_EQ(color[2 * width + x], shows ? 0xff00ff00u : kBackground)
                    << compare.name << ", column " << x;
                ASSERT_EQ(depth[2 * width + x], shows && write ? 0.0f : stored[x / kBand])
                    << compare.name << (write ? "" : " without writes") << ", column " << x;
            }
        }
    }
}

// Flat shading: each triangle of a strip in the colour of its first vertex (vertex k for
// triangle k), its alpha too, whatever the others hold.
TEST(Variants, flat_shading_gives_each_triangle_its_first_vertexs_colour) {
    const std::uint32_t colours[4] = {0xff20c040, 0x80f08010, 0xff0000ff, 0x00ffffff};
    for (const bool blended : {false, true}) {
        HeadlessDevice device(40, 40);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        if (blended) enableOverBlend(device.get());
        // Triangle 0 below the diagonal from (5, 5) to (35, 35), triangle 1 above it.
        const ScreenVertex strip[4] = {{5, 35, 0.5f, 1, colours[0]},
                                       {5, 5, 0.5f, 1, colours[1]},
                                       {35, 35, 0.5f, 1, colours[2]},
                                       {35, 5, 0.5f, 1, colours[3]}};
        drawStrip(device.get(), strip, 2);
        auto shown = [&](std::uint32_t argb, int channel) {
            const double s = (argb >> (16 - 8 * channel)) & 0xFF;
            const double d = (kBackground >> (16 - 8 * channel)) & 0xFF;
            const double a = blended ? (argb >> 24) / 255.0 : 1.0;
            return static_cast<std::uint32_t>(std::lround(s * a + d * (1 - a)));
        };
        auto expected = [&](std::uint32_t argb) {
            return shown(argb, 0) << 16 | shown(argb, 1) << 8 | shown(argb, 2);
        };
        int below = 0, above = 0;
        for (int y = 6; y < 35; ++y) {
            for (int x = 6; x < 35; ++x) {
                if (x == y) continue;  // the shared edge: either triangle's, by the fill rule
                const bool first = y > x;
                ASSERT_EQ(device.pixel(x, y), expected(colours[first ? 0 : 1]))
                    << (blended ? "blended " : "") << x << "," << y;
                (first ? below : above) += 1;
            }
        }
        EXPECT_EQ(below, above);
        EXPECT_GT(below, 350);
    }
}

// Culling by the winding seen on screen (y down): CW culls clockwise triangles, CCW (the
// default) counter-clockwise ones, NONE neither. A strip keeps one winding across its
// triangles, so a clockwise strip is culled whole or drawn whole.
TEST(Variants, each_cull_mode_drops_exactly_its_winding) {
    const std::uint32_t white = 0xffffffff;
    const ScreenVertex clockwise[3] = {
        {10, 10, 0, 1, white}, {50, 10, 0, 1, white}, {10, 50, 0, 1, white}};
    const ScreenVertex counter[3] = {
        {10, 10, 0, 1, white}, {10, 50, 0, 1, white}, {50, 10, 0, 1, white}};
    // Second vertex above the first, third to the right: clockwise on screen.
    const ScreenVertex clockwiseStrip[4] = {
        {10, 50, 0, 1, white}, {10, 10, 0, 1, white}, {50, 50, 0, 1, white}, {50, 10, 0, 1, white}};
    const ScreenVertex counterStrip[4] = {
        {10, 10, 0, 1, white}, {10, 50, 0, 1, white}, {50, 10, 0, 1, white}, {50, 50, 0, 1, white}};
    struct Case {
        D3DCULL cull;
        const char* name;
        bool clockwiseShown, counterShown;
    };
    const Case cases[] = {{D3DCULL_NONE, "NONE", true, true},
                          {D3DCULL_CW, "CW", false, true},
                          {D3DCULL_CCW, "CCW", true, false}};
    auto covered = [](HeadlessDevice& device) {
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) n += device.pixel(x, y) == 0xffffffu;
        return n;
    };
    for (const Case& c : cases) {
        for (const bool strips : {false, true}) {
            for (const bool isClockwise : {true, false}) {
                HeadlessDevice device(64, 64);
                device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
                device->SetRenderState(D3DRS_CULLMODE, c.cull);
                if (strips) {
                    drawStrip(device.get(), isClockwise ? clockwiseStrip : counterStrip, 2);
                } else {
                    drawStrip(device.get(), isClockwise ? clockwise : counter, 1);
                }
                const bool shown = isClockwise ? c.clockwiseShown : c.counterShown;
                // 40 x 40 pixel centres for the square; for a triangle, the centres i + j < 40
                // columns and rows from its right-angled corner (the long side is a right edge).
                const int whole = strips ? 40 * 40 : 40 * 41 / 2;
                EXPECT_EQ(covered(device), shown ? whole : 0)
                    << c.name << (strips ? " strip" : " triangle")
                    << (isClockwise ? " clockwise" : " counter-clockwise");
            }
        }
    }
}

}  // namespace
}  // namespace quenlith::test
