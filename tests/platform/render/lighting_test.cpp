// The fixed-function lighting of one directional light, worked out by hand.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include "record/device_state.h"
#include "render/vertex_pipeline.h"
#include "support/headless_device.h"

namespace quenlith::render {
namespace {

DeviceState litState(D3DCOLORVALUE lightDiffuse) {
    DeviceState s;
    setDefaultState(s, true);
    D3DLIGHT9& light = s.lights[0];
    light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = lightDiffuse;
    light.Direction = {0.0f, 0.0f, 2.0f};  // not normalised: the device does it
    s.lightSet[0] = s.lightEnabled[0] = true;
    s.material = {};
    s.material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    return s;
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
