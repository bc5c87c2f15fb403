// What the runtime's documentation says of calls a program may make beyond what the stage
// does, drawn through the API and read back: the highlight of an infinite viewer, normals under
// a world x view that is not affine, Clear's count and rectangles, pre-transformed depth with
// the depth test off, lights at any index with eight at once, and the capabilities the device
// reports.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "support/headless_device.h"

namespace quenlith::test {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

// A quad of four corners with the normal given, drawn alone from an eye at the origin looking
// along +z.
struct Quad {
    std::array<D3DXVECTOR3, 4> corners;  // as a fan: 0, 1, 2 and 0, 2, 3
    D3DXVECTOR3 normal;
};

void drawQuadMesh(HeadlessDevice& device, const Quad& quad) {
    std::vector<std::array<float, 6>> corners;
    for (const D3DXVECTOR3& p : quad.corners)
        corners.push_back({p.x, p.y, p.z, quad.normal.x, quad.normal.y, quad.normal.z});
    ASSERT_TRUE(drawCornersAlone(device, corners, {0, 1, 2, 0, 2, 3}));
}

// A square facing the eye, five units before it, with its normal towards the eye; through a
// 90-degree view it covers about columns 296..343 and rows 216..263.
const Quad kFacing = {{D3DXVECTOR3(-0.5f, -0.5f, 5), D3DXVECTOR3(-0.5f, 0.5f, 5),
                       D3DXVECTOR3(0.5f, 0.5f, 5), D3DXVECTOR3(0.5f, -0.5f, 5)},
                      D3DXVECTOR3(0, 0, -1)};

void lookThrough90Degrees(HeadlessDevice& device) {
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 4.0f / 3.0f, 1.0f, 100.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

D3DLIGHT9 directional(D3DVECTOR direction, float diffuse, float specular) {
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {diffuse, diffuse, diffuse, 0};
    light.Specular = {specular, specular, specular, 0};
    light.Direction = direction;
    return light;
}

void setWhiteMaterial(HeadlessDevice& device, float specular, float power) {
    D3DMATERIAL9 material = {};
    material.Diffuse = {1, 1, 1, 1};
    material.Specular = {specular, specular, specular, 0};
    material.Power = power;
    device->SetMaterial(&material);
}

// With D3DRS_LOCALVIEWER FALSE the direction towards the viewer is (0, 0, -1) in camera space
// for every vertex: a light shining along +z onto a face seen head-on gives a halfway vector
// along the normal, and a highlight of full strength whatever the power.
TEST(DocumentedRules, an_infinite_viewer_sees_the_highlight_of_a_light_behind_it) {
    HeadlessDevice device;
    lookThrough90Degrees(device);
    device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    const D3DLIGHT9 light = directional({0, 0, 1}, 0.0f, 1.0f);  // no diffuse: the highlight alone
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    setWhiteMaterial(device, 1.0f, 30.0f);
    drawQuadMesh(device, kFacing);
    for (auto [x, y] : {std::pair{320, 240}, {298, 218}, {341, 261}})
        EXPECT_EQ(device.pixel(x, y), kWhite) << x << ", " << y;
    EXPECT_EQ(device.pixel(100, 100), kBlack) << "outside the quad";
}

// Normals are lit through the inverse transpose of the whole 4x4 world x view. This world
// maps (x, y, z, 1) to (x, y, z + 2, z + 1): its upper 3x3 alone is the identity, but the
// 4x4's inverse transpose has (0, 0, -1) in that block's last row, so the normal towards the
// eye turns away from it, and the light shining at the face leaves it black.
TEST(DocumentedRules, normals_follow_the_whole_inverse_transpose_of_a_projective_world) {
    HeadlessDevice device;
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    world._34 = 1, world._43 = 2;
    D3DXMATRIX projection;
    D3DXMatrixIdentity(&projection);
    projection._33 = 0.25f;  // depth 2 at w 1: 0.5, inside the view
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const D3DLIGHT9 light = directional({0, 0, 1}, 1.0f, 0.0f);
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    setWhiteMaterial(device, 0.0f, 0.0f);
    // At z 0 the corners land on (x, y) / 1: columns 240..400, rows 180..300.
    const Quad quad = {{D3DXVECTOR3(-0.25f, -0.25f, 0), D3DXVECTOR3(-0.25f, 0.25f, 0),
                        D3DXVECTOR3(0.25f, 0.25f, 0), D3DXVECTOR3(0.25f, -0.25f, 0)},
                       D3DXVECTOR3(0, 0, -1)};
    drawQuadMesh(device, quad);
    EXPECT_EQ(device.pixel(320, 240), kBlack);
    EXPECT_EQ(device.depth(320, 240), 0.5f) << "the quad was drawn";

    // The same quad under an affine world (a translation along z) faces the light: lit.
    world._34 = 0;
    device->SetTransform(D3DTS_WORLD, &world);
    drawQuadMesh(device, quad);
    EXPECT_EQ(device.pixel(320, 240), kWhite);
}

// A null rectangle pointer clears the whole target, whatever the count; a count of 0 with
// rectangles clears nothing; an inverted rectangle is skipped and the others are cleared.
TEST(DocumentedRules, clear_takes_rectangles_only_as_many_as_the_count_says) {
    const D3DRECT rects[2] = {{100, 100, 50, 50}, {10, 20, 30, 40}};
    struct Case {
        const char* what;
        DWORD count;
        const D3DRECT* rects;
        std::uint32_t inside, outside;  // at (15, 25), inside the second rectangle; at (70, 70)
    };
    constexpr std::uint32_t kRed = 0xFF0000, kGrey = 0x808080;
    const Case cases[] = {
        {"count 0, no rectangles", 0, nullptr, kRed, kRed},
        {"count 1, no rectangles", 1, nullptr, kRed, kRed},
        {"count 5, no rectangles", 5, nullptr, kRed, kRed},
        {"count 0 with rectangles", 0, rects, kGrey, kGrey},
        {"an inverted one and a good one", 2, rects, kRed, kGrey},
    };
    for (const Case& c : cases) {
        HeadlessDevice device(128, 128);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff808080, 1.0f, 0);
        EXPECT_EQ(device->Clear(c.count, c.rects, D3DCLEAR_TARGET, 0xffff0000, 1.0f, 0), D3D_OK)
            << c.what;
        EXPECT_EQ(device.pixel(15, 25), c.inside) << c.what;
        EXPECT_EQ(device.pixel(70, 70), c.outside) << c.what;
    }
}

// A pre-transformed quad whose depth runs from -0.5 at its left edge to 1.5 at its right: with
// the depth test off nothing bounds its z and it is drawn whole; with it on, only the middle
// half, where z lies in [0, 1] (columns 150..249), is drawn.
TEST(DocumentedRules, pre_transformed_depth_outside_the_range_is_clipped_only_when_tested) {
    for (const bool depthTest : {false, true}) {
        HeadlessDevice device(400, 100);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, depthTest ? D3DZB_TRUE : D3DZB_FALSE);
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        const ScreenVertex quad[4] = {{99.5f, 79.5f, -0.5f, 1, 0xffffffff},
                                      {99.5f, 19.5f, -0.5f, 1, 0xffffffff},
                                      {299.5f, 79.5f, 1.5f, 1, 0xffffffff},
                                      {299.5f, 19.5f, 1.5f, 1, 0xffffffff}};
        drawStrip(device.get(), quad, 2);
        const char* what = depthTest ? "depth tested" : "depth off";
        EXPECT_EQ(device.pixel(100, 50), depthTest ? kBlack : kWhite) << what << ", left edge";
        EXPECT_EQ(device.pixel(149, 50), depthTest ? kBlack : kWhite) << what;
        EXPECT_EQ(device.pixel(151, 50), kWhite) << what;
        EXPECT_EQ(device.pixel(248, 50), kWhite) << what;
        EXPECT_EQ(device.pixel(251, 50), depthTest ? kBlack : kWhite) << what;
        EXPECT_EQ(device.pixel(299, 50), depthTest ? kBlack : kWhite) << what << ", right edge";
        EXPECT_EQ(device.pixel(300, 50), kBlack) << what << ", past it";
    }
}

// Lights may be set and enabled at any index; eight shine at once (MaxActiveLights), and
// enabling a ninth is refused and changes nothing. Each light here gives 3/32 of white, so
// eight give 0.75 (byte 191) and nine would give 215.
TEST(DocumentedRules, lights_at_any_index_shine_eight_at_a_time) {
    HeadlessDevice device;
    lookThrough90Degrees(device);
    setWhiteMaterial(device, 0.0f, 0.0f);
    const D3DLIGHT9 light = directional({0, 0, 1}, 3.0f / 32, 0.0f);
    const DWORD indices[8] = {0, 1, 2, 3, 8, 100, 4000000000u, 0xFFFFFFFFu};
    for (DWORD index : indices) {
        EXPECT_EQ(device->SetLight(index, &light), D3D_OK) << index;
        EXPECT_EQ(device->LightEnable(index, TRUE), D3D_OK) << index;
    }
    D3DLIGHT9 back = {};
    EXPECT_EQ(device->GetLight(4000000000u, &back), D3D_OK);
    EXPECT_EQ(back.Diffuse.r, 3.0f / 32);
    drawQuadMesh(device, kFacing);
    EXPECT_EQ(device.pixel(320, 240), 0xBFBFBFu) << "eight lights";

    EXPECT_EQ(device->SetLight(9, &light), D3D_OK) << "setting a ninth is fine";
    EXPECT_EQ(device->LightEnable(9, TRUE), D3DERR_INVALIDCALL) << "enabling it is not";
    EXPECT_EQ(device->LightEnable(12, TRUE), D3DERR_INVALIDCALL) << "nor one never set";
    D3DLIGHT9 none;
    EXPECT_EQ(device->GetLight(12, &none), D3DERR_INVALIDCALL) << "the refusal made no light";
    BOOL enabled = TRUE;
    EXPECT_EQ(device->GetLightEnable(9, &enabled), D3D_OK);
    EXPECT_EQ(enabled, FALSE);
    EXPECT_EQ(device->LightEnable(3, TRUE), D3D_OK) << "enabling one already on changes nothing";
    drawQuadMesh(device, kFacing);
    EXPECT_EQ(device.pixel(320, 240), 0xBFBFBFu) << "still eight";

    EXPECT_EQ(device->LightEnable(100, FALSE), D3D_OK);
    EXPECT_EQ(device->LightEnable(9, TRUE), D3D_OK) << "with one off, the ninth may come on";
    device->LightEnable(0, FALSE);
    drawQuadMesh(device, kFacing);
    EXPECT_EQ(device.pixel(320, 240), 0xA7A7A7u) << "seven lights: 21/32 of white";
}

// What the device reports is what it draws: every depth compare and the six blend factors
// (tests/platform/raster/variants_test.cpp draws them all), no alpha test, eight lights, and
// pre-transformed vertices clipped by the device.
TEST(DocumentedRules, the_capabilities_say_what_the_device_does) {
    HeadlessDevice device;
    D3DCAPS9 caps;
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxActiveLights, 8u);
    EXPECT_EQ(caps.ZCmpCaps, 0xFFu) << "NEVER to ALWAYS";
    EXPECT_EQ(caps.SrcBlendCaps, 0x3Fu) << "ZERO to INVSRCALPHA";
    EXPECT_EQ(caps.DestBlendCaps, 0x3Fu);
    EXPECT_EQ(caps.AlphaCmpCaps, 0u);
    EXPECT_NE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_CLIPTLVERTS, 0u);
    EXPECT_EQ(caps.PrimitiveMiscCaps & 0x70u, 0x70u) << "cull none, clockwise, counter-clockwise";
    EXPECT_EQ(caps.VertexProcessingCaps,
              DWORD(D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER))
        << "directional lights only, and the local viewer";
    EXPECT_EQ(device->GetDeviceCaps(nullptr), D3DERR_INVALIDCALL);

    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(direct3d, nullptr);
    D3DCAPS9 before;
    EXPECT_EQ(direct3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &before), D3D_OK);
    EXPECT_EQ(std::memcmp(&before, &caps, sizeof(caps)), 0) << "asked before a device is made";
    direct3d->Release();
}

}  // namespace
}  // namespace quenlith::test
