// A mesh's vertices projected eight at a time and its triangles set up eight at a time must
// give, byte for byte, the triangles the one-at-a-time paths give (TriangleList::referenceOnly).
#include "render/vertex_pipeline.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "device/inspect.h"
#include "record/device_state.h"
#include "render/derived_state.h"
#include "support/headless_device.h"

namespace quenlith::render {
namespace {

using record::DeviceState;
using record::MeshVertex;

constexpr int kWidth = 640, kHeight = 480;

std::vector<raster::Triangle> trianglesOf(const DeviceState& state,
                                          const std::vector<MeshVertex>& vertices,
                                          const std::vector<std::uint16_t>& indices,
                                          bool referenceOnly) {
    std::vector<raster::Triangle> triangles;
    TriangleList out = {kWidth, kHeight, &triangles};
    out.referenceOnly = referenceOnly;
    PipelineScratch scratch;
    meshTriangles(state, deriveState(state), state.world, record::MeshBounds(), scratch,
                  vertices.data(), vertices.size(), indices.data(), indices.size() / 3, out);
    return triangles;
}

TEST(VertexPipeline, a_mesh_set_up_eight_at_a_time_gives_the_one_at_a_time_triangles) {
    DeviceState lit;
    setDefaultState(lit, true);
    D3DLIGHT9& light = lit.lights[0];
    light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 0.8f, 0.6f, 0.0f};
    light.Direction = {0.3f, -1.0f, 0.8f};
    lit.lightCount = 1;
    lit.material = {};
    lit.material.Diffuse = {0.9f, 0.7f, 0.5f, 1.0f};
    // A view along +z from z = -60 with near 1 and far 100: a unit is about 8 pixels at the
    // origin, and points can lie nearer than near, beyond far and behind the eye.
    const D3DXVECTOR3 eye(0, 0, -60), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(reinterpret_cast<D3DXMATRIX*>(&lit.view), &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(reinterpret_cast<D3DXMATRIX*>(&lit.projection), 0.8f, 4.0f / 3, 1,
                               100);
    DeviceState unlit = lit;
    unlit.renderStates[D3DRS_LIGHTING] = FALSE;
    unlit.renderStates[D3DRS_CULLMODE] = D3DCULL_NONE;
    DeviceState specular = lit;  // vertices one at a time, triangles eight at a time
    specular.renderStates[D3DRS_SPECULARENABLE] = TRUE;
    specular.renderStates[D3DRS_CULLMODE] = D3DCULL_CW;
    specular.material.Specular = {1, 1, 1, 0};
    specular.material.Power = 6;
    const DeviceState* states[] = {&lit, &unlit, &specular};

    std::mt19937 random(20261225);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::size_t drawn = 0;
    int dropped = 0, kept = 0;  // meshes beside the view: none of their triangles drawn, or some
    for (int round = 0; round < 60; ++round) {
        // Most vertices in a small cluster, so that most triangles are a few pixels across.
        // A third of the meshes have some vertices across the view, far beside it (through
        // the guard band), near the eye, behind it or beyond far; a third lie wholly inside
        // the view, as most do (half of those with every index in range); a third lie close
        // to one side of the view (left, right, top, bottom, near, far), just within or
        // just beyond it, so that whole meshes are dropped or not. Not a multiple of eight:
        // the wide vertex path has a rest.
        const bool strays = round % 3 == 1, beside = round % 3 == 2;
        float cx = 10 * unit(random), cy = 7 * unit(random), cz = 10 * unit(random);
        if (beside) {
            // At distance d from the eye the view reaches d * tan(0.4) up and 4 / 3 of that
            // across; near lies 1 from the eye and far 100.
            const float d = 60 + cz, reach = 8 * unit(random);
            switch ((round / 3) % 6) {
                case 0:
                    cx = -(d * 0.5638f + reach);
                    break;
                case 1:
                    cx = d * 0.5638f + reach;
                    break;
                case 2:
                    cy = d * 0.4228f + reach;
                    break;
                case 3:
                    cy = -(d * 0.4228f + reach);
                    break;
                case 4:
                    cz = -59 - reach;
                    break;
                default:
                    cz = 40 + reach;
                    break;
            }
        }
        std::vector<MeshVertex> vertices(77);
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            float x = cx + 2 * unit(random), y = cy + 2 * unit(random), z = cz + 2 * unit(random);
            if (strays) {
                if (i % 7 == 3) x = 40 * unit(random), y = 30 * unit(random), z = 60 * unit(random);
                if (i % 11 == 5) x = 30000 * unit(random), y = 30000 * unit(random);
                if (i % 13 == 6) z = -60 + 2 * unit(random);  // about the eye's plane
                if (i % 17 == 8) z = 45 + 10 * unit(random);  // about the far plane
            }
            vertices[i] = {x, y, z, unit(random), unit(random), unit(random)};
        }
        // Triangles of neighbouring vertices (small ones), of any three, and in most meshes a
        // few with an index past the vertices (skipped).
        std::vector<std::uint16_t> indices;
        std::uniform_int_distribution<int> any(0, static_cast<int>(vertices.size()) - 1);
        for (int t = 0; t < 240; ++t) {
            const int a = any(random);
            for (int c = 0; c < 3; ++c) {
                const int i = t % 3 == 0 ? any(random) : (a + c * (1 + t % 2)) % 77;
                const bool past = t % 61 == 7 && c == 1 && round % 6 != 0;
                indices.push_back(static_cast<std::uint16_t>(past ? 77 : i));
            }
        }
        for (const DeviceState* state : states) {
            DeviceState s = *state;
            // A world sheared, scaled and moved a little, different each round.
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    s.world.m[r][c] = (r == c ? 1.0f : 0.0f) + 0.2f * unit(random);
            s.world._41 = unit(random), s.world._42 = unit(random), s.world._43 = unit(random);
            const std::vector<raster::Triangle> one = trianglesOf(s, vertices, indices, true);
            const std::vector<raster::Triangle> wide = trianglesOf(s, vertices, indices, false);
            ASSERT_EQ(wide.size(), one.size()) << "round " << round;
            for (std::size_t k = 0; k < one.size(); ++k)
                ASSERT_EQ(std::memcmp(&one[k], &wide[k], sizeof(one[k])), 0)
                    << "round " << round << ", triangle " << k << " of " << one.size() << ": x "
                    << one[k].x[0] << " / " << wide[k].x[0] << ", z " << one[k].v[0].z << " / "
                    << wide[k].v[0].z << ", r " << one[k].v[0].r << " / " << wide[k].v[0].r;
            drawn += one.size();
            if (beside) ++(one.empty() ? dropped : kept);
        }
    }
    EXPECT_GT(drawn, 5000u);
    EXPECT_GT(dropped, 5);
    EXPECT_GT(kept, 5);
}

// A lit sphere drawn through the device, by the fast paths or, with the inspection plane on,
// by the one-vertex path and the pixel loop; a highlight on or off.
std::vector<std::uint32_t> litSphere(bool pixelLoop, bool highlight) {
    test::HeadlessDevice device;
    if (pixelLoop) device::setDrawPlaneKept(device.get(), true);
    ID3DXMesh* sphere = nullptr;
    EXPECT_EQ(D3DXCreateSphere(device.get(), 120, 20, 13, &sphere, nullptr), D3D_OK);
    if (sphere == nullptr) return {};
    D3DXMATRIX world, view, projection;
    D3DXMatrixIdentity(&world);
    const D3DXVECTOR3 eye(0, -300, -250), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.9f, 4.0f / 3, 1, 1000);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {0.6f, 0.6f, 0.6f, 0};
    light.Specular = {1, 1, 1, 0};
    light.Direction = {1, 1, 1};
    D3DMATERIAL9 material = {};
    material.Diffuse = {0.8f, 0.5f, 0.3f, 1};
    material.Specular = {1, 1, 1, 0};
    material.Power = 12;
    test::drawFrame(device.get(), [&] {
        test::setLitScene(device.get(), world, view, projection, light, material);
        device->SetRenderState(D3DRS_SPECULARENABLE, highlight ? TRUE : FALSE);
        sphere->DrawSubset(0);
    });
    sphere->Release();
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < device.height(); ++y)
        for (int x = 0; x < device.width(); ++x) pixels.push_back(device.pixel(x, y));
    return pixels;
}

// The eight-wide vertices have no highlight: a mesh lit with one must take the one-vertex
// path, through the device as in the tests above, and show the highlight.
TEST(VertexPipeline, a_specular_highlight_shows_alike_on_the_fast_paths_and_the_pixel_loop) {
    const std::vector<std::uint32_t> fast = litSphere(false, true), loop = litSphere(true, true),
                                     dull = litSphere(false, false);
    int differing = 0, highlit = 0;
    for (std::size_t i = 0; i < fast.size(); ++i)
        differing += fast[i] != loop[i], highlit += loop[i] != dull[i];
    EXPECT_GT(highlit, 1000) << "the highlight shows";
    EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace quenlith::render
