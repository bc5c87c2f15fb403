// The fixed-function lighting of directional lights, worked out by hand, and the wide path
// against the one-vertex path.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "record/device_state.h"
#include "render/vertex_pipeline.h"
#include "support/headless_device.h"

namespace quenlith::render {
namespace {

using record::DeviceState;
using record::MeshVertex;

DeviceState litState(D3DCOLORVALUE lightDiffuse) {
    DeviceState s;
    setDefaultState(s, true);
    D3DLIGHT9& light = s.lights[0];
    light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = lightDiffuse;
    light.Direction = {0.0f, 0.0f, 2.0f};  // not normalised: the device does it
    s.lightCount = 1;
    s.material = {};
    s.material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    return s;
}

// Meshes are transformed and lit eight vertices at a time where the processor allows; each
// must come out as the same floats, bit for bit, as the one-vertex path gives.
TEST(Lighting, many_vertices_at_once_give_the_one_vertex_floats) {
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> any(-3.0f, 3.0f);
    std::vector<MeshVertex> vertices(37);  // four groups of eight and a rest
    for (MeshVertex& v : vertices)
        v = {any(random) * 40, any(random) * 40, any(random) * 40,
             any(random),      any(random),      any(random)};
    vertices[5] = {0, 0, 0, 0, 0, 0};  // no normal
    struct Case {
        const char* what;
        DeviceState state;
    };
    DeviceState threeLights = litState({1.0f, 0.5f, 0.25f, 0.0f});
    for (int i = 1; i < 3; ++i) {
        threeLights.lights[i] = threeLights.lights[0];
        threeLights.lights[i].Direction = {0.3f * i, -1.0f, 0.5f};
        threeLights.lights[i].Diffuse = {0.4f, 2.0f, 0.7f * i, 0.0f};
        threeLights.lightCount = static_cast<DWORD>(i + 1);
    }
    threeLights.material = {
        {0.9f, 0.3f, 0.6f, 0.7f}, {0.2f, 0.1f, 0.4f, 0}, {}, {0.05f, 0.0f, 0.3f, 0}, 0};
    threeLights.renderStates[D3DRS_AMBIENT] = 0x00804020;
    // A sheared, scaled world and a view from off to one side.
    threeLights.world = {
        {{0.8f, 0.3f, -0.2f, 0, 0.1f, 1.2f, 0.4f, 0, -0.3f, 0.2f, 0.9f, 0, 12, -7, 300, 1}}};
    const D3DXVECTOR3 eye(-150, 80, -400), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(reinterpret_cast<D3DXMATRIX*>(&threeLights.view), &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(reinterpret_cast<D3DXMATRIX*>(&threeLights.projection), 0.8f,
                               4.0f / 3, 1, 1000);
    DeviceState unlit = threeLights;
    unlit.renderStates[D3DRS_LIGHTING] = FALSE;
    DeviceState specular = threeLights;
    specular.renderStates[D3DRS_SPECULARENABLE] = TRUE;
    specular.material.Specular = {1, 1, 1, 0};
    specular.material.Power = 8;
    const Case cases[] = {{"one light", litState({1.0f, 0.5f, 0.25f, 0.0f})},
                          {"three lights, ambient, emissive, turned and projected", threeLights},
                          {"lighting off", unlit},
                          {"with a specular highlight", specular}};
    for (const Case& c : cases) {
        std::vector<ClipVertex> many(vertices.size());
        transformAndLightMany(c.state, vertices.data(), vertices.size(), many.data());
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            const ClipVertex one = transformAndLight(c.state, vertices[i]);
            EXPECT_EQ(std::memcmp(&one, &many[i], sizeof(one)), 0)
                << c.what << ", vertex " << i << ": r " << one.r << " / " << many[i].r << ", x "
                << one.x << " / " << many[i].x;
        }
    }
}

TEST(Lighting, diffuse_follows_the_angle_to_the_light) {
    const DeviceState s = litState({1.0f, 0.5f, 0.25f, 0.0f});
    // Facing the light: N.L = 1. At 0.8: N = (0.6, 0, -0.8). Turned away: 0.
    const ClipVertex facing = transformAndLight(s, {0, 0, 0, 0, 0, -1});
    EXPECT_NEAR(facing.r, 255.0f, 0.01f);
    EXPECT_NEAR(facing.g, 127.5f, 0.01f);
    EXPECT_NEAR(facing.b, 63.75f, 0.01f);
    EXPECT_NEAR(facing.a, 255.0f, 0.01f);
    const ClipVertex slanted = transformAndLight(s, {0, 0, 0, 0.6f, 0, -0.8f});
    EXPECT_NEAR(slanted.r, 204.0f, 0.01f);
    const ClipVertex away = transformAndLight(s, {0, 0, 0, 0, 0, 1});
    EXPECT_EQ(away.r, 0.0f);
    EXPECT_EQ(away.g, 0.0f);
    EXPECT_EQ(away.b, 0.0f);
}

TEST(Lighting, ambient_adds_only_through_the_material_ambient) {
    DeviceState s = litState({1.0f, 1.0f, 1.0f, 0.0f});
    s.lights[0].Ambient = {0.2f, 0.2f, 0.2f, 0.0f};
    s.renderStates[D3DRS_AMBIENT] = 0x00333333;  // 0.2
    const ClipVertex dark = transformAndLight(s, {0, 0, 0, 0, 0, 1});
    EXPECT_EQ(dark.r, 0.0f) << "material ambient 0 takes no ambient light";

    s.material.Ambient = {0.5f, 0.0f, 1.0f, 0.0f};
    const ClipVertex lit = transformAndLight(s, {0, 0, 0, 0, 0, 1});
    EXPECT_NEAR(lit.r, 51.0f, 0.01f);  // 0.5 x (0.2 + 0.2)
    EXPECT_NEAR(lit.g, 0.0f, 0.01f);
    EXPECT_NEAR(lit.b, 102.0f, 0.01f);
}

TEST(Lighting, light_direction_turns_with_the_view_and_colours_clamp) {
    DeviceState s = litState({3.0f, 1.0f, 1.0f, 0.0f});
    s.material.Emissive = {0.0f, 0.0f, 0.5f, 0.0f};
    s.material.Diffuse.a = 0.5f;
    // A view turned 90 degrees about y: the light along +z now points along -x in camera space.
    D3DXVECTOR3 eye(0, 0, 0), at(1, 0, 0), up(0, 1, 0);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    s.view = view;
    // A world normal facing -z is, after the same view, the one facing the light.
    const ClipVertex v = transformAndLight(s, {0, 0, 0, 0, 0, -1});
    EXPECT_NEAR(v.r, 255.0f, 0.01f) << "3 x 1 clamps to 255";
    EXPECT_NEAR(v.b, 255.0f, 0.01f) << "0.5 emissive + 1 diffuse clamps";
    EXPECT_NEAR(v.a, 127.5f, 0.01f) << "alpha is the material's diffuse alpha";
}

// A lit colour reaches the back buffer rounded to the nearest byte, not cut down.
TEST(Lighting, lit_face_colour_is_rounded_on_its_way_to_the_target) {
    const struct {
        float level;  // of 255
        std::uint32_t rgb;
    } cases[] = {{127.5f, 0x808080}, {127.49f, 0x7F7F7F}, {0.5f, 0x010101}, {254.5f, 0xFFFFFF}};
    for (const auto& c : cases) {
        test::HeadlessDevice device;
        D3DXMATRIX view, projection;
        D3DXVECTOR3 eye(0, 0, -100), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};  // straight onto the face towards the eye
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        D3DMATERIAL9 material = {};
        const float v = c.level / 255.0f;
        material.Diffuse = {v, v, v, 1.0f};
        device->SetMaterial(&material);
        ID3DXMesh* box = nullptr;
        ASSERT_EQ(D3DXCreateBox(device.get(), 20, 20, 20, &box, nullptr), D3D_OK);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->BeginScene();
        box->DrawSubset(0);
        device->EndScene();
        EXPECT_EQ(device.pixel(320, 240), c.rgb) << "lit to " << c.level << " of 255";
        box->Release();
    }
}

}  // namespace
}  // namespace quenlith::render
