// The program: one window, one device, one stage, and the frame loop that runs it until
// the window is closed.
#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <cstdio>

#include "app/frame.h"
#include "stage/stage.h"

namespace {

// Opens a 640 by 480 window, makes a Direct3D 9 device for it and repeats update, clear, draw and
// present until WM_QUIT arrives. wWinMain sets things up in an order where later steps need
// earlier ones: class, window, Direct3D object, device, transforms, stage. windowProc and
// runFrames meet through the message queue: the quit message posted by one ends the other's loop.
const wchar_t kAppName[] = L"Quenlith";

// A start-up failure must not look like success: one line on stderr, exit code 1.
int startupFailed(const char* step) {
    char reason[512] = "";
    // Reads the thread's last error, so startupFailed has to be called straight after the failing
    // call, before another API call can replace the code. With no text found, reason stays empty.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   GetLastError(), 0, reason, sizeof(reason), nullptr);
    for (char* p = reason; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') *p = ' ';
    }
    std::fprintf(stderr, "quenlith: %s failed: %s\n", step,
                 reason[0] != '\0' ? reason : "unknown error");
    return 1;
}

// Direct3D gives its error in the HRESULT, not through GetLastError. The casts print the signed
// value as eight hex digits: E_FAIL, -2147467259, shows as 0x80004005.
int deviceFailed(HRESULT result) {
    std::fprintf(stderr, "quenlith: creating the Direct3D device failed (error 0x%08lX)\n",
                 static_cast<unsigned long>(static_cast<DWORD>(result)));
    return 1;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
        case WM_CLOSE:
            // WM_CLOSE does not reach DefWindowProcW, which would destroy the window, so the
            // window still exists for the frame that runFrames draws after taking WM_QUIT.
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void setFirstTransforms(IDirect3DDevice9* device) {
    D3DXMATRIX world;
    D3DXMatrixIdentity(&world);
    device->SetTransform(D3DTS_WORLD, &world);

    D3DXMATRIX view;
    // From 100 units away, the 30-degree field of view shows 2 * 100 * tan(15 degrees), about 54
    // units of height at the origin, and 4/3 of that, about 71, across.
    D3DXVECTOR3 eye(0.0f, 0.0f, -100.0f);
    D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    device->SetTransform(D3DTS_VIEW, &view);

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 6.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

void runFrames(Stage& stage, IDirect3DDevice9* device) {
    MSG msg = {};
    do {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        stage.update();
        drawFrame(device, stage);
    } while (msg.message != WM_QUIT);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int showCommand) {
    WNDCLASSEXW windowClass;
    windowClass.cbSize = sizeof(WNDCLASSEXW);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kAppName;
    windowClass.hIconSm = nullptr;
    if (RegisterClassExW(&windowClass) == 0) return startupFailed("registering the window class");

    RECT rect = {0, 0, kBackBufferWidth, kBackBufferHeight};
    AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);

    HWND window = CreateWindowExW(0, kAppName, kAppName, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, 0,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  instance, nullptr);
    if (window == nullptr) return startupFailed("creating the window");

    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (direct3d == nullptr) {
        std::fprintf(stderr, "quenlith: creating the Direct3D object failed\n");
        return 1;
    }

    IDirect3DDevice9* device = nullptr;
    const HRESULT result = createProgramDevice(direct3d, window, &device);
    if (FAILED(result)) {
        direct3d->Release();
        return deviceFailed(result);
    }

    setFirstTransforms(device);
    {
        // The stage's meshes and font are released when this block ends, after the device
        // and the runtime: each holds its own reference on the device, so that is safe.
        Stage stage(device);
        ShowWindow(window, showCommand);
        runFrames(stage, device);

        // Never null here: a device that could not be made returned above.
        device->Release();
        device = nullptr;
        direct3d->Release();
    }
    return 0;
}
