// A mesh triangle tilted in depth, lit differently at each corner: its colours across the
// screen follow 1/w, from the camera's own transform to the pixel.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "support/headless_device.h"

namespace quenlith::test {
namespace {

// Three lights, red along +x, green along +y, blue along -z (in view space, the view being
// the identity), and a corner's normal facing one of them wholly and the others not at all:
// each corner takes exactly one light's colour. The eye looks along +z through a 90-degree
// field of view (near 1, far 100): a point (x, y) at depth w lands on column 320 + 240 x / w,
// row 240 - 240 y / w, with depth 100/99 (1 - 1/w).
//   near corner, red,  w = 2:  (-1.5, 1, 2)   -> (140, 120)
//   right corner, blue, w = 20: (20, 10, 20)  -> (560, 120)
//   down corner, green, w = 8:  (-6, -4, 8)   -> (140, 360)
// 1/w is 0.5, 0.05 and 0.125: in the ratios 1 : 0.1 : 0.25, three different ones. At screen
// weights l0 (near), l1 = (x - 140) / 420 (right), l2 = (y - 120) / 240 (down) a corner's
// colour weighs li qi / (l0 + 0.1 l1 + 0.25 l2).
TEST(Perspective, a_lit_mesh_triangle_tilted_in_depth_shades_by_one_over_w) {
    HeadlessDevice device;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const D3DVECTOR directions[3] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};  // towards +x, +y, -z
    for (DWORD i = 0; i < 3; ++i) {
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, 0.0f};
        light.Direction = directions[i];
        device->SetLight(i, &light);
        device->LightEnable(i, TRUE);
    }
    D3DMATERIAL9 white = {};
    white.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&white);

    // A box rewritten to hold the one triangle (the rest collapse onto its first corner).
    const float corners[3][6] = {{-1.5f, 1, 2, 1, 0, 0},  // facing the red light
                                 {20, 10, 20, 0, 0, -1},  // the blue one
                                 {-6, -4, 8, 0, 1, 0}};   // the green one
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(D3DXCreateBox(device.get(), 1, 1, 1, &mesh, nullptr), D3D_OK);
    float* vertices = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices)), D3D_OK);
    for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
        for (int k = 0; k < 6; ++k) vertices[6 * v + k] = corners[v < 3 ? v : 0][k];
    mesh->UnlockVertexBuffer();
    std::uint16_t* indices = nullptr;
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&indices)), D3D_OK);
    for (DWORD i = 0; i < 3 * mesh->GetNumFaces(); ++i)
        indices[i] = static_cast<std::uint16_t>(i < 3 ? i : 0);
    mesh->UnlockIndexBuffer();
    drawFrame(
        device.get(), [&] { mesh->DrawSubset(0); }, false);
    mesh->Release();

    struct Pixel {
        int x, y;
        std::uint32_t rgb;
    };
    // (182, 144): l = .8, .1, .1; D = .835: red 204 / .835 = 244.3, green 6.375 / .835 = 7.6,
    //   blue 2.55 / .835 = 3.1 (linear on screen it would be 204, 26, 26).
    // (245, 180): l = .5, .25, .25; D = .5875: red 217.0, green 27.1, blue 10.9.
    // (308, 168): l = .4, .4, .2; D = .49: red 208.2, green 26.0, blue 20.8.
    // (182, 240): l = .4, .1, .5; D = .535: red 190.7, green 59.6, blue 4.8.
    // (434, 132): l = .25, .7, .05; D = .3325: red 191.7, green 9.6, blue 53.7.
    const Pixel expected[] = {{182, 144, 0xF40803},
                              {245, 180, 0xD91B0B},
                              {308, 168, 0xD01A15},
                              {182, 240, 0xBF3C05},
                              {434, 132, 0xC00A36}};
    for (const Pixel& p : expected) EXPECT_EQ(device.pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
    // Depth is linear on screen: at (245, 180) .5 * .50505 + .25 * .95960 + .25 * .88384.
    EXPECT_NEAR(device.depth(245, 180), 0.71338f, 2e-5f);
    EXPECT_EQ(device.pixel(139, 200), 0x282850u) << "left of the triangle";
    EXPECT_EQ(device.pixel(400, 300), 0x282850u) << "beyond its long edge";
}

}  // namespace
}  // namespace quenlith::test
