// Coverage, fill rule, culling, depth and blending, read back from the back buffer.
#include "raster/rasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "device/inspect.h"
#include "support/headless_device.h"

namespace quenlith::test {
namespace {

constexpr std::uint32_t kClear = 0xff282850;

void clear(HeadlessDevice& device, std::uint32_t color = kClear) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
}

int countPixels(HeadlessDevice& device, std::uint32_t rgb) {
    int n = 0;
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) n += device.pixel(x, y) == rgb;
    return n;
}

TEST(Rasterizer, rectangle_of_two_triangles_covers_exactly_its_pixels) {
    HeadlessDevice device;
    clear(device, 0xff000000);
    // Corners on pixel centres: (10,20)-(15,25) holds 5 x 5 centres under the top-left rule.
    const ScreenVertex quad[4] = {{10, 25, 0, 1, 0xffffffff},
                                  {10, 20, 0, 1, 0xffffffff},
                                  {15, 25, 0, 1, 0xffffffff},
                                  {15, 20, 0, 1, 0xffffffff}};
    drawStrip(device.get(), quad, 2);
    EXPECT_EQ(countPixels(device, 0xffffff), 25);
    for (int y = 20; y < 25; ++y)
        for (int x = 10; x < 15; ++x) EXPECT_EQ(device.pixel(x, y), 0xffffffu) << x << "," << y;
}

TEST(Rasterizer, shared_diagonal_is_neither_gapped_nor_blended_twice) {
    HeadlessDevice device;
    clear(device, 0xffffffff);
    enableOverBlend(device.get());
    // Half-transparent black over white: a gap stays 255, a double blend drops to 64.
    const ScreenVertex quad[4] = {{3.3f, 97.6f, 0, 1, 0x80000000},
                                  {7.1f, 2.2f, 0, 1, 0x80000000},
                                  {211.7f, 90.4f, 0, 1, 0x80000000},
                                  {190.2f, 5.9f, 0, 1, 0x80000000}};
    drawStrip(device.get(), quad, 2);
    const std::uint32_t once = 0x7f7f7f;  // 255 * 127 / 255
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 240; ++x) {
            const std::uint32_t p = device.pixel(x, y);
            ASSERT_TRUE(p == once || p == 0xffffff) << x << "," << y << " " << std::hex << p;
        }
    }
    // The diagonal from (7.1, 2.2) to (211.7, 90.4) runs through the middle: all once.
    for (int x = 20; x < 190; ++x) {
        const int y = static_cast<int>(2.2f + (x - 7.1f) * (88.2f / 204.6f));
        EXPECT_EQ(device.pixel(x, y), once) << x << "," << y;
    }
}

TEST(Rasterizer, counter_clockwise_triangles_are_culled_by_default) {
    HeadlessDevice device;
    clear(device, 0xff000000);
    const ScreenVertex clockwise[3] = {
        {10, 10, 0, 1, 0xffffffff}, {50, 10, 0, 1, 0xffffffff}, {10, 50, 0, 1, 0xffffffff}};
    const ScreenVertex counter[3] = {
        {110, 10, 0, 1, 0xffffffff}, {110, 50, 0, 1, 0xffffffff}, {150, 10, 0, 1, 0xffffffff}};
    drawStrip(device.get(), clockwise, 1);
    drawStrip(device.get(), counter, 1);
    EXPECT_EQ(device.pixel(20, 20), 0xffffffu);
    EXPECT_EQ(device.pixel(120, 20), 0u);

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    drawStrip(device.get(), counter, 1);
    EXPECT_EQ(device.pixel(120, 20), 0xffffffu);
}

TEST(Rasterizer, nearer_triangle_wins_whichever_is_drawn_first) {
    for (bool nearFirst : {true, false}) {
        HeadlessDevice device;
        clear(device);
        const ScreenVertex nearRed[4] = {{0, 100, 0.25f, 1, 0xffff0000},
                                         {0, 0, 0.25f, 1, 0xffff0000},
                                         {100, 100, 0.25f, 1, 0xffff0000},
                                         {100, 0, 0.25f, 1, 0xffff0000}};
        const ScreenVertex farGreen[4] = {{50, 150, 0.75f, 1, 0xff00ff00},
                                          {50, 50, 0.75f, 1, 0xff00ff00},
                                          {150, 150, 0.75f, 1, 0xff00ff00},
                                          {150, 50, 0.75f, 1, 0xff00ff00}};
        drawStrip(device.get(), nearFirst ? nearRed : farGreen, 2);
        drawStrip(device.get(), nearFirst ? farGreen : nearRed, 2);
        EXPECT_EQ(device.pixel(75, 75), 0xff0000u) << nearFirst;
        EXPECT_EQ(device.pixel(120, 120), 0x00ff00u) << nearFirst;
        EXPECT_FLOAT_EQ(device.depth(75, 75), 0.25f);
    }
}

// With the default LESSEQUAL a second opaque quad at exactly the first one's depth covers all
// of it, through the one-colour span and through the shaded one alike.
TEST(Rasterizer, equal_depth_draws_over_with_the_default_compare) {
    const std::uint32_t red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff;
    for (bool shaded : {false, true}) {
        HeadlessDevice device;
        clear(device);
        const ScreenVertex first[4] = {{100, 200, 0.5f, 1, red},
                                       {100, 100, 0.5f, 1, red},
                                       {200, 200, 0.5f, 1, red},
                                       {200, 100, 0.5f, 1, red}};
        const std::uint32_t far = shaded ? blue : green;
        const ScreenVertex second[4] = {{100, 200, 0.5f, 1, green},
                                        {100, 100, 0.5f, 1, green},
                                        {200, 200, 0.5f, 1, far},
                                        {200, 100, 0.5f, 1, far}};
        drawStrip(device.get(), first, 2);
        drawStrip(device.get(), second, 2);
        EXPECT_EQ(countPixels(device, 0xff0000), 0) << (shaded ? "shaded" : "one colour");
        if (!shaded) {
            EXPECT_EQ(countPixels(device, 0x00ff00), 10000);
        }
    }
}

// A clear sets every depth, though the device writes a cleared tile's depths only when
// something first touches them: what was drawn before the clear must hide nothing after it,
// whether the first touch is a triangle or a glyph that writes depth.
TEST(Rasterizer, a_clear_forgets_every_depth_drawn_before_it) {
    const std::uint32_t red = 0xffff0000, green = 0xff00ff00;
    auto quad = [](float left, float top, float size, float z, std::uint32_t c, ScreenVertex* out) {
        out[0] = {left, top + size, z, 1, c}, out[1] = {left, top, z, 1, c};
        out[2] = {left + size, top + size, z, 1, c}, out[3] = {left + size, top, z, 1, c};
    };
    HeadlessDevice device;
    ID3DXFont* font = bannerFont(device.get());
    ASSERT_NE(font, nullptr);
    ScreenVertex nearRed[4], farGreen[4];
    quad(0, 0, 300, 0.25f, red, nearRed);
    quad(100, 50, 150, 0.6f, green, farGreen);
    // One frame's recording, read only at its end: near red everywhere, then a clear, then a
    // glyph that writes depth 0, then the far green square over it and around it.
    clear(device);
    drawStrip(device.get(), nearRed, 2);
    clear(device);
    device->BeginScene();
    RECT box = {100, 50, 400, 120};
    font->DrawTextA(nullptr, "Go", -1, &box, 0, 0xffffffff);
    device->EndScene();
    drawStrip(device.get(), farGreen, 2);
    EXPECT_EQ(device.pixel(240, 190), 0x00ff00u) << "under the old red, away from the glyph";
    int glyphPixels = 0, notGreen = 0;
    for (int y = 50; y < 200; ++y)
        for (int x = 100; x < 250; ++x) {
            if (device.depth(x, y) == 0.0f) {
                ++glyphPixels;
            } else if (device.pixel(x, y) != 0x00ff00u) {
                ++notGreen;  // in the glyph's tiles the depth before the clear must be gone too
            }
        }
    EXPECT_GT(glyphPixels, 20);
    EXPECT_EQ(notGreen, 0);
    EXPECT_EQ(device.pixel(280, 20), kClear & 0xffffff) << "the red is gone";
    EXPECT_FLOAT_EQ(device.depth(280, 20), 1.0f);
    EXPECT_FLOAT_EQ(device.depth(240, 190), 0.6f);
    font->Release();
}

// Blending rounds to the nearest byte: (src * a + dst * (255 - a)) / 255.
TEST(Rasterizer, overlay_alpha_over_clear_colour_gives_exact_bytes) {
    struct Case {
        std::uint32_t alpha;
        std::uint32_t expected;
    };
    const Case cases[] = {{255, 0x000000}, {128, 0x141428}, {3, 0x28284f}, {0, 0x282850}};
    for (const Case& c : cases) {
        HeadlessDevice device;
        clear(device);
        enableOverBlend(device.get());
        const std::uint32_t black = c.alpha << 24;
        const ScreenVertex overlay[4] = {{0, 800, 0, 1, black},
                                         {0, 0, 0, 1, black},
                                         {800, 800, 0, 1, black},
                                         {800, 0, 0, 1, black}};
        drawStrip(device.get(), overlay, 2);
        for (auto [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}, {320, 240}})
            EXPECT_EQ(device.pixel(x, y), c.expected)
                << "alpha " << c.alpha << " at " << x << "," << y;
    }
}

// The same rule over every background byte: (src * a + dst * (255 - a)) / 255 rounded to the
// nearest integer (255 is odd, so there are no ties), for a quad that covers whole rows, as
// the overlay does.
TEST(Rasterizer, over_blend_rounds_to_nearest_for_every_background_byte) {
    const std::uint32_t src[3] = {0xF0, 0x35, 0x00};
    for (std::uint32_t alpha : {1u, 3u, 64u, 127u, 128u, 200u, 254u}) {
        HeadlessDevice device(261, 4);
        for (LONG x = 0; x < 261; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(x % 256);
            const D3DRECT column = {x, 0, x + 1, 4};
            device->Clear(1, &column, D3DCLEAR_TARGET,
                          0xFF000000u | v << 16 | (255 - v) << 8 | ((v * 7) & 0xFF), 1.0f, 0);
        }
        enableOverBlend(device.get());
        const std::uint32_t argb = alpha << 24 | src[0] << 16 | src[1] << 8 | src[2];
        const ScreenVertex overlay[4] = {
            {0, 10, 0, 1, argb}, {0, 0, 0, 1, argb}, {300, 10, 0, 1, argb}, {300, 0, 0, 1, argb}};
        drawStrip(device.get(), overlay, 2);
        for (int x = 0; x < 261; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(x % 256);
            const std::uint32_t dst[3] = {v, 255 - v, (v * 7) & 0xFF};
            std::uint32_t expected = 0;
            for (int c = 0; c < 3; ++c) {
                const double exact = (src[c] * alpha + dst[c] * (255.0 - alpha)) / 255.0;
                expected |= static_cast<std::uint32_t>(std::lround(exact)) << (16 - 8 * c);
            }
            ASSERT_EQ(device.pixel(x, 2), expected) << "alpha " << alpha << ", column " << x;
        }
    }
}

TEST(Rasterizer, geometry_far_outside_or_degenerate_never_draws_garbage) {
    HeadlessDevice device;
    clear(device, 0xff000000);
    const float huge = 1e6f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const ScreenVertex wild[4] = {{-huge, huge, 0, 1, 0xffffffff},
                                  {-huge, -huge, 0, 1, 0xffffffff},
                                  {huge, huge, 0, 1, 0xffffffff},
                                  {huge, -huge, 0, 1, 0xffffffff}};
    drawStrip(device.get(), wild, 2);
    // A screen-covering quad far beyond the guard band still covers the screen once.
    EXPECT_EQ(countPixels(device, 0xffffff), 640 * 480);

    clear(device, 0xff000000);
    const ScreenVertex broken[3] = {
        {nan, 10, 0, 1, 0xffffffff}, {50, 10, 0, 1, 0xffffffff}, {10, 50, 0, 1, 0xffffffff}};
    const ScreenVertex line[3] = {
        {10, 10, 0, 1, 0xffffffff}, {20, 20, 0, 1, 0xffffffff}, {30, 30, 0, 1, 0xffffffff}};
    drawStrip(device.get(), broken, 1);
    drawStrip(device.get(), line, 1);
    EXPECT_EQ(countPixels(device, 0xffffff), 0);
}

// A fan of triangles around a shared centre, at random sub-pixel positions: every pixel
// well inside the polygon is blended exactly once, whatever the slopes of the shared edges.
TEST(Rasterizer, fans_of_shared_edges_cover_each_pixel_once) {
    std::uint32_t seed = 12345;
    auto random = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int round = 0; round < 6; ++round) {
        HeadlessDevice device;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffffffff, 1.0f, 0);
        enableOverBlend(device.get());
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        const float cx = random(200, 440), cy = random(150, 330);
        const int sides = 5 + round * 3;
        std::vector<std::pair<float, float>> rim;
        for (int i = 0; i < sides; ++i) {
            const float angle = 6.2831853f * (i + random(0.1f, 0.9f)) / sides;
            const float radius = random(120, 140);
            rim.emplace_back(cx + radius * std::cos(angle), cy + radius * std::sin(angle));
        }
        for (int i = 0; i < sides; ++i) {
            const auto [ax, ay] = rim[i];
            const auto [bx, by] = rim[(i + 1) % sides];
            const ScreenVertex triangle[3] = {
                {cx, cy, 0, 1, 0x80000000}, {ax, ay, 0, 1, 0x80000000}, {bx, by, 0, 1, 0x80000000}};
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            drawStrip(device.get(), triangle, 1);
        }
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 640; ++x) {
                const std::uint32_t p = device.pixel(x, y);
                ASSERT_TRUE(p == 0x7f7f7f || p == 0xffffff) << x << "," << y << " round " << round;
                const float d = std::hypot(x - cx, y - cy);
                if (d < 40) {  // well inside even the widest gap between rim points
                    ASSERT_EQ(p, 0x7f7f7fu) << "gap at " << x << "," << y;
                }
            }
        }
    }
}

// The back buffer after triangles drawn as given: by the fast paths, or, with the inspection
// plane on, by the pixel loop alone.
std::vector<std::uint32_t> drawnBy(bool pixelLoop, const std::vector<ScreenVertex>& triangles) {
    HeadlessDevice device;
    if (pixelLoop) device::setDrawPlaneKept(device.get(), true);
    clear(device, 0xff000000);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (std::size_t i = 0; i + 3 <= triangles.size(); i += 3)
        drawStrip(device.get(), &triangles[i], 1);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) pixels.push_back(device.pixel(x, y));
    return pixels;
}

// Slivers from a corner at the top of the screen down and out past its side, eight columns
// of it on screen: at the top every edge's value is small, but each row down adds to the
// long edges' values more than 32-bit lanes hold by the bottom, where the columns beside
// the sliver lie outside it. Drawn as the pixel loop draws them, and no more.
TEST(Rasterizer, narrow_tall_triangles_whose_edges_move_far_draw_the_pixel_loops_pixels) {
    const std::uint32_t c = 0xffffffff;
    const std::vector<ScreenVertex> slivers = {
        {7, 0, 0.5f, 1, c},   {-143, 480, 0.5f, 1, c}, {-83, 480, 0.5f, 1, c},
        {632, 0, 0.5f, 1, c}, {782, 480, 0.5f, 1, c},  {722, 480, 0.5f, 1, c},
    };
    const std::vector<std::uint32_t> fast = drawnBy(false, slivers), loop = drawnBy(true, slivers);
    int differing = 0, drawn = 0;
    for (std::size_t i = 0; i < fast.size(); ++i)
        differing += fast[i] != loop[i], drawn += loop[i] != 0;
    EXPECT_GT(drawn, 20);
    EXPECT_EQ(differing, 0);
}

// Colours are interpolated in perspective (by 1/w) wherever one vertex's 1/w differs from the
// others', whichever place in the triangle it has: a mesh of one triangle, its near corners
// at z = 2 lit black (facing away from the light), its far one at z = 8 lit white. At the
// centre of the triangle on screen the colour is 255 * (1/8) / (1/2 + 1/2 + 1/8) = 28, where
// a colour linear on screen would be 85.
TEST(Rasterizer, one_vertex_alone_at_another_depth_is_interpolated_in_perspective) {
    const float corners[3][3] = {{-2.0f, -1.2f, 2.0f}, {1.5f, -1.0f, 2.0f}, {1.0f, 5.0f, 8.0f}};
    D3DXMATRIX identity, projection;
    D3DXMatrixIdentity(&identity);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 4.0f / 3, 1, 100);
    float centreX = 0, centreY = 0;
    for (const auto& c : corners) {
        centreX += (c[0] * projection._11 / c[2] + 1) * 320 / 3;
        centreY += (1 - c[1] * projection._22 / c[2]) * 240 / 3;
    }
    for (int first = 0; first < 3; ++first) {
        HeadlessDevice device;
        ID3DXMesh* mesh = nullptr;
        ASSERT_EQ(D3DXCreateBox(device.get(), 1, 1, 1, &mesh, nullptr), D3D_OK);
        float* vertices = nullptr;
        std::uint16_t* indices = nullptr;
        mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
        for (int i = 0; i < 3; ++i) {
            const float toLight = i == 2 ? -1.0f : 1.0f;
            const float vertex[6] = {corners[i][0], corners[i][1], corners[i][2], 0, 0, toLight};
            std::memcpy(vertices + 6 * i, vertex, sizeof(vertex));
        }
        mesh->UnlockVertexBuffer();
        // The one triangle, its corners taken from the one given first; the rest degenerate.
        mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices));
        std::memset(indices, 0, 3 * mesh->GetNumFaces() * sizeof(std::uint16_t));
        for (int i = 0; i < 3; ++i) indices[i] = static_cast<std::uint16_t>((first + i) % 3);
        mesh->UnlockIndexBuffer();
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1, 1, 1, 0};
        light.Direction = {0, 0, 1};
        D3DMATERIAL9 material = {};
        material.Diffuse = {1, 1, 1, 1};
        drawFrame(device.get(), [&] {
            setLitScene(device.get(), identity, identity, projection, light, material);
            device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            mesh->DrawSubset(0);
        });
        mesh->Release();
        const std::uint32_t centre =
            device.pixel(static_cast<int>(centreX), static_cast<int>(centreY));
        EXPECT_NEAR(static_cast<int>(centre & 0xff), 28, 2) << "first corner " << first;
        EXPECT_TRUE((centre >> 16) == (centre & 0xff)) << std::hex << centre;
    }
}

// Mesh triangles are set up eight at a time from positions snapped once per vertex; each
// batch must give, byte for byte, the records the one-triangle set-up gives, whatever the
// triangle: positions at a half step of the sub-pixel grid, degenerate ones, either winding
// under each cull mode, beyond the target, far out towards the guard band.
TEST(Rasterizer, triangles_set_up_eight_at_a_time_give_the_one_triangle_records) {
    using raster::Vertex;
    std::mt19937 random(20261225);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const struct { int width, height; } targets[] = {{640, 480}, {37, 23}};
    const raster::Cull culls[] = {raster::Cull::None, raster::Cull::Clockwise,
                                  raster::Cull::CounterClockwise};
    int drawn = 0, dropped = 0;
    for (int round = 0; round < 300; ++round) {
        const auto [width, height] = targets[round % 2];
        // A pool of shared vertices (not a multiple of eight: the snap has a rest), most of
        // them close together, so that many triangles are a pixel or two across. A third of
        // the rounds keep to those, a third reach up to 130 pixels out (the set-up takes a
        // wider sum past 128), the rest go anywhere.
        std::vector<Vertex> vertices(61);
        const float cx = unit(random) * width, cy = unit(random) * height;
        std::uniform_int_distribution<int> kind(0, 2 + 2 * ((round / 3) % 3));
        for (Vertex& v : vertices) {
            float x = 0, y = 0;
            auto halfStep = [&](float centre) {
                return std::floor(centre) +
                       static_cast<float>(static_cast<int>(unit(random) * 1024) * 2 + 1) / 512.0f;
            };
            switch (kind(random)) {
                case 0:  // on a half step of the 1/256 grid, near the centre
                case 1:
                    x = halfStep(cx), y = halfStep(cy);
                    break;
                case 2:  // anywhere near the centre
                    x = cx + 6 * (unit(random) - 0.5f), y = cy + 6 * (unit(random) - 0.5f);
                    break;
                case 3:  // up to 130 pixels from it
                case 4:
                    x = cx + 260 * (unit(random) - 0.5f), y = cy + 260 * (unit(random) - 0.5f);
                    break;
                case 5:  // anywhere on the target or beside it
                    x = (unit(random) * 1.4f - 0.2f) * width;
                    y = (unit(random) * 1.4f - 0.2f) * height;
                    break;
                default:  // far out, up to the bound of 16384 pixels
                    x = (unit(random) * 2 - 1) * 16384, y = (unit(random) * 2 - 1) * 16384;
                    break;
            }
            v = {x,
                 y,
                 unit(random),
                 unit(random) * 255,
                 unit(random) * 255,
                 unit(random) * 255,
                 unit(random) * 255,
                 unit(random) + 0.5f};
        }
        if ((round / 3) % 3 == 2) {
            vertices[8] = {16384, -16384, 0.5f, 1, 2, 3, 4, 1};
            vertices[9] = {-16384, 16384, 0.5f, 5, 6, 7, 8, 1};
        }
        vertices[7] = vertices[3];  // a repeated vertex: triangles of no area
        std::vector<std::int32_t> snapped(2 * vertices.size());
        raster::snapPositions(vertices.data(), vertices.size(), snapped.data());
        std::uniform_int_distribution<std::uint16_t> corner(0, vertices.size() - 1);
        raster::Options options;
        options.cull = culls[round % 3];
        for (int batch = 0; batch < 24; ++batch) {
            const int count = 1 + batch % 8;
            std::uint16_t indices[3 * 8];
            std::vector<raster::Triangle> one;
            for (int k = 0; k < count; ++k) {
                for (int c = 0; c < 3; ++c) indices[3 * k + c] = corner(random);
                if (k == 5) indices[3 * k + 2] = indices[3 * k];  // a point or a line
                raster::Triangle t;
                if (raster::prepareTriangle(width, height, options, vertices[indices[3 * k]],
                                            vertices[indices[3 * k + 1]],
                                            vertices[indices[3 * k + 2]], &t))
                    one.push_back(t);
            }
            raster::Triangle eight[8];
            const int written = raster::prepareEight(width, height, options, vertices.data(),
                                                     snapped.data(), indices, count, eight);
            ASSERT_EQ(written, static_cast<int>(one.size())) << "round " << round;
            for (int k = 0; k < written; ++k)
                ASSERT_EQ(std::memcmp(&one[k], &eight[k], sizeof(eight[k])), 0)
                    << "round " << round << ", batch " << batch << ", record " << k << ": x "
                    << one[k].x[0] << " / " << eight[k].x[0] << ", area " << one[k].area << " / "
                    << eight[k].area << ", bounds " << one[k].minX << ".." << one[k].maxX << " / "
                    << eight[k].minX << ".." << eight[k].maxX;
            drawn += written;
            dropped += count - written;
        }
    }
    // Both outcomes were seen often.
    EXPECT_GT(drawn, 3000);
    EXPECT_GT(dropped, 3000);
}

}  // namespace
}  // namespace quenlith::test
