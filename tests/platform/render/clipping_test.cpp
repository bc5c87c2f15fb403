// Mesh triangles that cross the near or the far plane: only the part between them is drawn,
// and every depth written lies in [0, 1].
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "support/headless_device.h"

namespace quenlith::test {
namespace {

using Triangle = std::array<D3DXVECTOR3, 3>;

// Depth is interpolated across the triangle, so at a clipped edge it may pass 0 or 1 by a
// rounding step; a missing clip passes them by far more.
constexpr float kDepthSlack = 1e-6f;

// A box mesh rewritten to hold one triangle (the others collapse to a point), drawn unlit
// (white) with both windings and any depth passing, from an eye at the origin looking along +z
// through a 90-degree field of view with near 1 and far 100: a point at height y and depth z lands
// on row 240 - 240 * y / z.
void drawOneTriangle(HeadlessDevice& device, const Triangle& triangle) {
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // Every fragment passes and writes its depth, so that only the clip can keep one out.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    std::vector<std::array<float, 6>> corners;
    for (const D3DXVECTOR3& p : triangle) corners.push_back({p.x, p.y, p.z, 0, 0, 0});
    ASSERT_TRUE(drawCornersAlone(device, corners, {0, 1, 2}));
}

struct Covered {
    int top = 480, bottom = -1, pixels = 0;
    float minDepth = 2.0f, maxDepth = -2.0f;
};

Covered covered(const HeadlessDevice& device) {
    Covered c;
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) {
            if (device.pixel(x, y) == 0) continue;
            ++c.pixels;
            c.top = std::min(c.top, y);
            c.bottom = std::max(c.bottom, y);
            c.minDepth = std::min(c.minDepth, device.depth(x, y));
            c.maxDepth = std::max(c.maxDepth, device.depth(x, y));
        }
    return c;
}

TEST(Clipping, a_floor_crossing_the_near_plane_is_drawn_only_beyond_it) {
    // Height -0.5 from depth 0.5 to 4: the near plane (depth 1) is row 360; without the
    // clip the part nearer than it would reach the bottom of the screen.
    HeadlessDevice device;
    drawOneTriangle(device, {D3DXVECTOR3(-2, -0.5f, 0.5f), D3DXVECTOR3(2, -0.5f, 0.5f),
                             D3DXVECTOR3(0, -0.5f, 4)});
    const Covered c = covered(device);
    EXPECT_LE(c.bottom, 360) << "nothing nearer than the near plane";
    EXPECT_GE(c.bottom, 358) << "the part just beyond it is drawn";
    EXPECT_LE(c.top, 271) << "out to depth 4 (row 270)";
    EXPECT_GE(c.minDepth, -kDepthSlack);
    EXPECT_LE(c.maxDepth, 1.0f + kDepthSlack);
}

TEST(Clipping, a_floor_crossing_the_far_plane_is_drawn_only_before_it) {
    // Height -20 from depth 50 to 200: the far plane (depth 100) is row 288; without the
    // clip the part beyond it would reach up to row 264.
    HeadlessDevice device;
    drawOneTriangle(
        device, {D3DXVECTOR3(-30, -20, 50), D3DXVECTOR3(30, -20, 50), D3DXVECTOR3(0, -20, 200)});
    const Covered c = covered(device);
    EXPECT_GE(c.top, 287) << "nothing beyond the far plane";
    EXPECT_LE(c.top, 290) << "the part just before it is drawn";
    EXPECT_GE(c.bottom, 335) << "back to depth 50 (row 336)";
    EXPECT_GE(c.minDepth, -kDepthSlack);
    EXPECT_LE(c.maxDepth, 1.0f + kDepthSlack);
}

// A draw wholly beyond one side of the view is skipped before its vertices are lit; one that
// reaches in by the least amount must still draw. Points are given in normalised device
// coordinates at a depth: pixel column 639 is centred at x 0.996875, column 0 at -1, row 0 at
// y 1 and row 479 at -0.995833.
TEST(Clipping, a_mesh_reaching_into_the_view_by_a_hair_is_drawn) {
    auto at = [](float x, float y, float depth) {
        return D3DXVECTOR3(x * 4.0f / 3.0f * depth, y * depth, depth);
    };
    struct Case {
        const char* side;
        Triangle triangle;
        int column, row;  // a pixel it must cover (-1: any)
    };
    const Case cases[] = {
        {"right", {at(0.9962f, 0, 10), at(3, -0.5f, 10), at(3, 0.5f, 10)}, 639, 240},
        {"left", {at(-0.9995f, 0, 10), at(-3, 0.5f, 10), at(-3, -0.5f, 10)}, 0, 240},
        {"top", {at(0, 0.9995f, 10), at(0.5f, 3, 10), at(-0.5f, 3, 10)}, 320, 0},
        {"bottom", {at(0, -0.9955f, 10), at(-0.5f, -3, 10), at(0.5f, -3, 10)}, 320, 479},
        {"far", {at(0, 0, 99), at(-0.5f, -0.5f, 300), at(0.5f, -0.5f, 300)}, -1, -1},
        {"near", {at(0, 0, 1.5f), at(-1, -1, 0.2f), at(1, -1, 0.2f)}, -1, -1},
        {"behind the eye", {at(0, 0, 2), D3DXVECTOR3(-5, -1, -3), D3DXVECTOR3(5, -1, -3)}, -1, -1},
    };
    for (const Case& c : cases) {
        HeadlessDevice device;
        drawOneTriangle(device, c.triangle);
        EXPECT_GT(covered(device).pixels, 0) << c.side;
        if (c.column >= 0) {
            EXPECT_NE(device.pixel(c.column, c.row), 0u) << c.side;
        }
    }
}

}  // namespace
}  // namespace quenlith::test
