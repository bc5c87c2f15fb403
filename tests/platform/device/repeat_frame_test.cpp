// A frame that queues exactly the last frame's work is not drawn again; anything that
// differs, a mesh's locked-and-changed vertices included, is.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <string>
#include <vector>

#include "device/inspect.h"
#include "support/headless_device.h"
#include "support/headless_program.h"
#include "window/headless.h"

namespace {

class Frames : public quenlith::platform::HeadlessObserver {
public:
    void onFrame(HWND, const quenlith::platform::PresentedFrame& frame) override {
        pictures.emplace_back(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
    }
    std::vector<std::vector<std::uint32_t>> pictures;
};

// One box in front of the camera on a headless window, whose presented frames are kept.
struct BoxScene {
    Frames frames;
    quenlith::platform::HeadlessRun run{&frames};
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    ID3DXMesh* box = nullptr;

    BoxScene() {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"repeat";
        RegisterClassExW(&wc);
        HWND window = CreateWindowExW(0, L"repeat", L"repeat", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = 640;
        params.BackBufferHeight = 480;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = TRUE;
        direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                               &params, &device);
        D3DXMATRIX view, projection;
        D3DXVECTOR3 eye(0, 0, -100), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
        D3DXCreateBox(device, 20, 20, 20, &box, nullptr);
    }
    ~BoxScene() {
        if (box != nullptr) box->Release();
        if (device != nullptr) device->Release();
        if (direct3d != nullptr) direct3d->Release();
    }
    void frame() {
        quenlith::test::drawFrame(device, [this] { box->DrawSubset(0); });
    }
    std::uint32_t centre(std::size_t frame) const { return frames.pictures.at(frame)[240 * 640 + 320] & 0xFFFFFF; }
};

TEST(RepeatedFrames, changed_mesh_contents_are_drawn_again) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    scene.device->SetRenderState(D3DRS_LIGHTING, FALSE);  // white
    ID3DXMesh* box = scene.box;
    auto frame = [&] { scene.frame(); };
    Frames& frames = scene.frames;
    frame();
    frame();
    float* vertices = nullptr;
    box->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    for (DWORD i = 0; i < box->GetNumVertices(); ++i) vertices[6 * i] += 30.0f;  // move it right
    box->UnlockVertexBuffer();
    frame();
    frame();
    ASSERT_EQ(frames.pictures.size(), 4u);
    EXPECT_EQ(frames.pictures[0], frames.pictures[1]);
    EXPECT_NE(frames.pictures[1], frames.pictures[2]) << "the moved box is drawn";
    EXPECT_EQ(frames.pictures[2], frames.pictures[3]);
    EXPECT_EQ(frames.pictures[0][240 * 640 + 320] & 0xFFFFFF, 0xFFFFFFu) << "the box at the centre first";
    EXPECT_EQ(frames.pictures[2][240 * 640 + 320] & 0xFFFFFF, 0x282850u) << "then moved away from it";
}

// Two frames are "the same" only if the device state each draw saw is the same too, compared
// member by member (never the bytes of padding, which would make equal frames look
// different and cost a redraw, or the reverse). Here only the material changes.
TEST(RepeatedFrames, a_changed_material_alone_is_drawn_again) {
    BoxScene scene;
    ASSERT_NE(scene.box, nullptr);
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    scene.device->SetLight(0, &light);
    scene.device->LightEnable(0, TRUE);
    D3DMATERIAL9 red = {}, green = {};
    red.Diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    green.Diffuse = {0.0f, 1.0f, 0.0f, 1.0f};
    for (const D3DMATERIAL9* material : {&red, &red, &green, &green, &red}) {
        scene.device->SetMaterial(material);
        scene.frame();
    }
    const std::uint32_t expected[] = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0xFF0000};
    for (std::size_t f = 0; f < 5; ++f) EXPECT_EQ(scene.centre(f), expected[f]) << "frame " << f + 1;
}

// 800 spheres are more triangles than one batch holds, so each frame is drawn in parts; a
// kept frame must still be the whole picture, exactly as drawing every frame in full gives.
TEST(RepeatedFrames, a_frame_drawn_in_several_batches_is_kept_whole) {
    std::string stage = "StageName,Many\n";
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 40; ++column)
            stage += "Object,Sphere," + std::to_string(-34 + column * 7 / 4) + "," + std::to_string(-25 + row * 13 / 5) + ",3\n";
    auto framesOf = [&](bool kept) {
        const quenlith::test::ScopedRepeatedFramesKept keep(kept);
        quenlith::test::HeadlessProgram program;
        program.writeStageFile(stage);
        program.keepFrames({66, 190});
        return program.run(190).frames;
    };
    const auto kept = framesOf(true), drawn = framesOf(false);
    for (int f : {66, 190}) {
        ASSERT_EQ(kept.count(f), 1u);
        EXPECT_TRUE(kept.at(f).pixels == drawn.at(f).pixels) << "frame " << f;
    }
}

// At rest in play a big stage's frames repeat: they are kept, not drawn, whatever their size.
TEST(RepeatedFrames, a_big_stage_at_rest_draws_nothing) {
    std::string stage = "StageName,Many\n";
    for (int i = 0; i < 1500; ++i) stage += "Object,Sphere," + std::to_string(i % 60 - 30) + "," + std::to_string(i / 60 - 12) + ",2\n";
    quenlith::test::HeadlessProgram program;
    program.writeStageFile(stage);
    int drawnAt200 = 0, drawnAt230 = 0;
    program.onFrame([&](HWND, int frame, const quenlith::test::Picture&) {
        if (frame == 200) drawnAt200 = quenlith::device::framesDrawnAtPresent();
        if (frame == 230) drawnAt230 = quenlith::device::framesDrawnAtPresent();
    });
    program.run(230);
    EXPECT_GT(drawnAt200, 0);
    EXPECT_EQ(drawnAt230, drawnAt200) << "frames 201 to 230 repeat frame 200";
}

}  // namespace
