// libFuzzer target: any bytes as "stage02.dat", read, built into a stage on the software
// device, and drawn for one frame at play with the banner and its stage name.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "stage/states/states.h"
#include "window/headless.h"

namespace {

struct Rig {
    quenlith::platform::HeadlessRun run{nullptr};
    IDirect3D9* direct3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    ID3DXFont* font = nullptr;

    Rig() {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"fuzz";
        RegisterClassExW(&wc);
        HWND window = CreateWindowExW(0, L"fuzz", L"fuzz", WS_OVERLAPPEDWINDOW, 0, 0, 656, 519,
                                      nullptr, nullptr, nullptr, nullptr);
        direct3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS params = {};
        params.BackBufferWidth = 640;
        params.BackBufferHeight = 480;
        params.Windowed = TRUE;
        params.EnableAutoDepthStencil = TRUE;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device);
        D3DXCreateFontA(device, 60, 30, 1000, 1, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                        ANTIALIASED_QUALITY, FIXED_PITCH, "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", &font);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Stage stage(rig.device);
    Stage::State_ConstructStage construct(readConstructTable(in));
    State<Stage>* next = nullptr;
    construct.update(&stage, &next);
    delete next;

    // Draw as in the banner's first frame: the banner (with the stage name), objects, no overlay.
    auto* banner = new Stage::State_StartGame();
    rig.font->AddRef();
    banner->font = rig.font;
    delete stage.state;
    stage.state = banner;
    stage.fade.alpha = 128;
    rig.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
    rig.device->BeginScene();
    stage.draw();
    rig.device->EndScene();
    return 0;
}
