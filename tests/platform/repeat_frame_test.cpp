// A frame that queues exactly the last frame's work is not drawn again; anything that
// differs, a mesh's locked-and-changed vertices included, is.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <vector>

#include "window/headless.h"

namespace {

// Draws the same box four times on a headless Direct3D 9 device and compares the pictures that
// were presented. The observer is given to the run and copies the pixels of each frame it is told
// of; the test looks at the copies only after all four frames are in. The vertices change between
// the second and the third frame alone, so pictures 0 and 1 must match, 1 and 2 must differ, and 2
// and 3 must match again.
class Frames : public quenlith::platform::HeadlessObserver {
public:
    void onFrame(HWND, const quenlith::platform::PresentedFrame& frame) override {
        // The copy is one run of width * height pixels, row after row, which lets the test find
        // pixel (x, y) at y * 640 + x.
        pictures.emplace_back(frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
    }
    std::vector<std::vector<std::uint32_t>> pictures;
};

TEST(RepeatedFrames, changed_mesh_contents_are_drawn_again) {
    Frames frames;
    quenlith::platform::HeadlessRun run(&frames);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"repeat";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, L"repeat", L"repeat", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = 640;
    params.BackBufferHeight = 480;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device), D3D_OK);
    D3DXMATRIX view, projection;
    D3DXVECTOR3 eye(0, 0, -100), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 4.0f / 3.0f, 1.0f, 1000.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // The box has positions and normals but no vertex colour, so without lighting it comes out
    // white, as the centre check below expects.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);  // white
    ID3DXMesh* box = nullptr;
    ASSERT_EQ(D3DXCreateBox(device, 20, 20, 20, &box, nullptr), D3D_OK);
    // Each frame makes the same calls with the same arguments, so only the vertex buffer's
    // contents can set two pictures apart.
    auto frame = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
        device->BeginScene();
        box->DrawSubset(0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    };
    frame();
    frame();
    float* vertices = nullptr;
    box->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    // A vertex is six floats, position then normal, so 6 * i is the x of vertex i. The box spans
    // -10 to 10 and then 20 to 40, clear of the centre.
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
    box->Release();
    device->Release();
    direct3d->Release();
}

}  // namespace
