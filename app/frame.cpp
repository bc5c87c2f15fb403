/*
 * Makes the device from one fixed set of parameters, in up to two tries, and draws each frame on
 * it in a set order: clear, scene, present.
 */
#include "app/frame.h"

#include "stage/stage.h"

// ARGB: opaque, with red and green 40 and blue 80.
const D3DCOLOR kClearColour = 0xff282850;

HRESULT createProgramDevice(IDirect3D9* direct3d, HWND window, IDirect3DDevice9** device) {
    D3DPRESENT_PARAMETERS params;
    params.BackBufferWidth = kBackBufferWidth;
    params.BackBufferHeight = kBackBufferHeight;
    params.BackBufferFormat = D3DFMT_UNKNOWN;
    // Direct3D 9 treats 0 as 1, so there is still one back buffer.
    params.BackBufferCount = 0;
    params.MultiSampleType = D3DMULTISAMPLE_NONE;
    params.MultiSampleQuality = 0;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // Null means the focus window given to CreateDevice is presented to.
    params.hDeviceWindow = nullptr;
    params.Windowed = TRUE;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.Flags = 0;
    params.FullScreen_RefreshRateInHz = 0;
    params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    *device = nullptr;
    HRESULT result = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, device);
    if (FAILED(result)) {
        *device = nullptr;
        // Only the vertex processing flag differs from the first try.
        result = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                        D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, device);
        if (FAILED(result)) *device = nullptr;
    }
    return result;
}

void drawFrame(IDirect3DDevice9* device, Stage& stage) {
    // The discard swap effect leaves the back buffer undefined after Present, so every frame
    // clears it whole; depth 1.0 is the farthest.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClearColour, 1.0f, 0);
    device->BeginScene();
    stage.draw();
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}
