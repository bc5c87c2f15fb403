// The stage's frame: the calls it makes and the picture they give.
#include <gtest/gtest.h>

#include <cstring>

#include "stage/stage.h"
#include "support/fake_mesh.h"
#include "support/headless_device.h"
#include "support/recording_device.h"

namespace {

using quenlith::test::HeadlessDevice;
using quenlith::test::RecordingDevice;

// Copies the bits unchanged, so an expected value is exact to the last place. 0x3FAAAA8F is 28
// float steps below 0x3FAAAAAB, the float nearest to 4/3.
float fromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Compares bytes, so a difference in the last bit fails, and so does -0.0 against 0.0. The matrix
// is sixteen floats without padding, so nothing but values is compared.
bool sameMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// A mesh that only says that it was drawn.
ID3DXMesh* drawnMesh(RecordingDevice& device) {
    // The mesh writes into the device's own log, which fixes the order of draws among device
    // calls. It holds the device by reference, so the device must outlive it; Release is left out
    // of the log.
    return new quenlith::test::FakeMesh([&device](const std::string& call) {
        if (call != "Release") device.calls.push_back(call);
    });
}

// The second object has no mesh and must leave no trace: three objects give only two groups of
// SetMaterial, SetTransform(WORLD) and DrawSubset.
TEST(StageDraw, frame_sets_camera_light_and_states_then_objects_then_overlay) {
    RecordingDevice device;
    Stage stage(&device);
    stage.objects.push_back(new StageObject{-100, 0, drawnMesh(device)});
    stage.objects.push_back(new StageObject{7, 8, nullptr});
    stage.objects.push_back(new StageObject{120, -40, drawnMesh(device)});
    stage.draw();

    // Arguments are logged in decimal: 8421504 is 0x808080, blends 5 and 6 are SRCALPHA and
    // INVSRCALPHA, and FVF 68 is 0x44, XYZRHW with DIFFUSE. The last call draws a strip (5) of 2
    // triangles with 20-byte vertices.
    const std::vector<std::string> expected = {"SetTransform(VIEW)",
                                               "SetTransform(PROJECTION)",
                                               "SetLight",
                                               "LightEnable",
                                               "SetRenderState(LIGHTING,1)",
                                               "SetRenderState(AMBIENT,8421504)",
                                               "SetMaterial",
                                               "SetTransform(WORLD)",
                                               "DrawSubset(0)",
                                               "SetMaterial",
                                               "SetTransform(WORLD)",
                                               "DrawSubset(0)",
                                               "SetRenderState(ALPHABLENDENABLE,1)",
                                               "SetRenderState(SRCBLEND,5)",
                                               "SetRenderState(DESTBLEND,6)",
                                               "SetFVF(68)",
                                               "DrawPrimitiveUP(5,2,20)"};
    // Whole-list equality also fails on an extra call. Clear, BeginScene, EndScene and Present are
    // absent because the caller of draw() makes them.
    EXPECT_EQ(device.calls, expected);

    D3DXMATRIX view, projection;
    D3DXVECTOR3 eye(0, -300, -250), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    // The angle is about 0.5236 radians, 30 degrees. Both arguments are given as bits because the
    // comparison below allows no rounding difference.
    D3DXMatrixPerspectiveFovLH(&projection, fromBits(0x3F060A92), fromBits(0x3FAAAA8F), 1.0f,
                               1000.0f);
    EXPECT_TRUE(sameMatrix(device.views.at(0), view));
    EXPECT_TRUE(sameMatrix(device.projections.at(0), projection)) << "aspect 1.33333, not 4/3";
    // Index 1 is the third object pushed, since the one without a mesh sets no world matrix. Row 4
    // holds the translation.
    EXPECT_EQ(device.worlds.at(1)._41, 120.0f);
    EXPECT_EQ(device.worlds.at(1)._42, -40.0f);

    const D3DLIGHT9& light = device.lights.at(0);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(light.Diffuse.r + light.Diffuse.g + light.Diffuse.b + light.Diffuse.a, 3.0f);
    EXPECT_EQ(light.Ambient.r, 0.5f);
    EXPECT_EQ(light.Ambient.a, 0.0f);
    EXPECT_EQ(light.Direction.x, 1.0f);
    EXPECT_EQ(light.Direction.y, -1.0f);
    EXPECT_EQ(light.Direction.z, 1.0f);
    EXPECT_EQ(light.Range, 1000.0f);
    const D3DMATERIAL9& material = device.materials.at(0);
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    EXPECT_EQ(material.Ambient.r + material.Specular.r + material.Emissive.r + material.Power,
              0.0f);
}

TEST(StageDraw, no_overlay_and_no_blend_states_once_alpha_is_zero) {
    RecordingDevice device;
    Stage stage(&device);
    // A new stage starts with its overlay showing, as the frame test relies on, so alpha has to be
    // cleared by hand here.
    stage.fade.alpha = 0;
    stage.draw();
    for (const std::string& call : device.calls) {
        EXPECT_EQ(call.find("DrawPrimitiveUP"), std::string::npos);
        // The searched text stops before the value, so switching blending off would be caught as
        // well as switching it on.
        EXPECT_EQ(call.find("SetRenderState(ALPHABLENDENABLE"), std::string::npos);
    }
}

// The example stage: a sphere of radius 30 at (-100, 0), a box 60 x 20 x 60 at (120, -40).
void buildExample(Stage& stage) {
    ID3DXMesh* sphere = nullptr;
    ID3DXMesh* box = nullptr;
    D3DXCreateSphere(stage.device, 30.0f, 10, 10, &sphere, nullptr);
    D3DXCreateBox(stage.device, 60.0f, 20.0f, 60.0f, &box, nullptr);
    // The box goes in last: its world transform is the one still set after a frame, which the
    // render state test reads back.
    stage.objects.push_back(new StageObject{-100, 0, sphere});
    stage.objects.push_back(new StageObject{120, -40, box});
}

// Leaves the frame unpresented, because the tests read the back buffer afterwards and a discard
// swap chain does not promise its contents once presented.
void drawFrame(HeadlessDevice& device, Stage& stage) {
    quenlith::test::drawFrame(
        device.get(), [&] { stage.draw(); }, false);
}

TEST(StageDraw, example_stage_shows_sphere_left_box_right_under_the_overlay) {
    HeadlessDevice device;
    Stage stage(device.get());
    buildExample(stage);

    drawFrame(device, stage);
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) ASSERT_EQ(device.pixel(x, y), 0u) << "opaque overlay";

    stage.fade.alpha = 0;
    drawFrame(device, stage);
    // The colour drawFrame clears to, 0xff282850, without the alpha byte that pixel() masks off.
    EXPECT_EQ(device.pixel(5, 5), 0x282850u);
    EXPECT_EQ(device.pixel(320, 240), 0x282850u) << "nothing stands at the centre";
    // The sphere's centre projects left of the middle, the box's right of it.
    const std::uint32_t sphereCentre = device.pixel(90, 240);
    // With the camera above and z 0, the box's position (120, -40) projects to about (619, 304).
    // The box runs past the right edge at 640, so the sample is taken left of its centre, still
    // inside it.
    const std::uint32_t boxCentre = device.pixel(595, 300);
    EXPECT_NE(sphereCentre, 0x282850u);
    EXPECT_NE(boxCentre, 0x282850u);
    // Lit by the diffuse light alone: grey, red = green = blue.
    for (std::uint32_t p : {sphereCentre, boxCentre, device.pixel(60, 210)}) {
        // Red needs no mask, since pixel() has already cleared the top byte.
        EXPECT_EQ(p >> 16, (p >> 8) & 0xFF);
        EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    }
    // The light comes from the upper left: the sphere's upper left is brighter.
    EXPECT_GT(device.pixel(65, 215) & 0xFF, device.pixel(115, 265) & 0xFF);
}

TEST(StageDraw, render_states_are_never_switched_back) {
    HeadlessDevice device;
    Stage stage(device.get());
    buildExample(stage);
    // The overlay is still opaque here, so this frame ends with the overlay's states and format
    // set, and those are what the queries below find.
    drawFrame(device, stage);

    DWORD value = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device->GetRenderState(D3DRS_SRCBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_SRCALPHA));
    device->GetRenderState(D3DRS_DESTBLEND, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    device->GetFVF(&value);
    EXPECT_EQ(value, 0x44u);
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._41, 120.0f);
    EXPECT_EQ(world._42, -40.0f);
    D3DLIGHT9 light;
    BOOL enabled = FALSE;
    EXPECT_EQ(device->GetLight(0, &light), D3D_OK);
    EXPECT_EQ(device->GetLightEnable(0, &enabled), D3D_OK);
    EXPECT_TRUE(enabled);
    D3DMATERIAL9 material;
    device->GetMaterial(&material);
    EXPECT_EQ(material.Diffuse.a, 1.0f);
    device->GetRenderState(D3DRS_CULLMODE, &value);
    // The stage sets neither culling nor depth testing; these are Direct3D's defaults for a device
    // with an automatic depth buffer.
    EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CCW));
    device->GetRenderState(D3DRS_ZENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DZB_TRUE));

    // The next frame without overlay: blending still on, and the meshes still cover
    // what lies behind them, since their alpha is 1; their format is back in force.
    stage.fade.alpha = 0;
    drawFrame(device, stage);
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    device->GetFVF(&value);
    // The stage itself calls SetFVF only for the overlay, so this value can only come from drawing
    // the meshes.
    EXPECT_EQ(value, static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
    EXPECT_NE(device.pixel(90, 240), 0x282850u);
}

}  // namespace
