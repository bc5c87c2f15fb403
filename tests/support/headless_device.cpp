/*
 * Sets up a window and a Direct3D device inside a headless run, and reads single pixels and depths
 * back from the device's buffers. The free functions draw on such a device: strips and quads open
 * their own scene, while drawFrame clears first and wraps the caller's drawing in one. They must
 * therefore not be called from within each other's scene.
 */
#include "support/headless_device.h"

#include <stdexcept>

#include "device/inspect.h"

namespace quenlith::test {

// The run is the first member, so it exists before the window and device are made and ends after
// the destructor has released them.
HeadlessDevice::HeadlessDevice(int width, int height, bool depthBuffer,
                               const device::Options& options, platform::HeadlessObserver* observer)
    : run_(std::make_unique<platform::HeadlessRun>(observer)), width_(width), height_(height) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"test";
    RegisterClassExW(&wc);
    window_ = CreateWindowExW(0, L"test", L"test", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                              nullptr, nullptr, nullptr, nullptr);
    direct3d_ = device::createDirect3D(options);
    D3DPRESENT_PARAMETERS params = {};
    params.BackBufferWidth = static_cast<UINT>(width);
    params.BackBufferHeight = static_cast<UINT>(height);
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.EnableAutoDepthStencil = depthBuffer ? TRUE : FALSE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    // The null checks come first, so CreateDevice is not called without a window or an interface.
    if (window_ == nullptr || direct3d_ == nullptr ||
        FAILED(direct3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device_)))
        throw std::runtime_error("no headless device");
}

HeadlessDevice::~HeadlessDevice() {
    if (device_ != nullptr) device_->Release();
    if (direct3d_ != nullptr) direct3d_->Release();
}

// Rows lie one after another: at width 640, pixel (90, 240) is entry 240 * 640 + 90 = 153690. The
// coordinates must lie inside the buffer.
std::uint32_t HeadlessDevice::pixel(int x, int y) const {
    return device::backBuffer(device_)[static_cast<std::size_t>(y) * width_ + x] & 0xFFFFFF;
}

float HeadlessDevice::depth(int x, int y) const {
    return device::depthBuffer(device_)[static_cast<std::size_t>(y) * width_ + x];
}

// A strip of n triangles reads n + 2 vertices. The format must match ScreenVertex: four floats,
// then the colour.
void drawStrip(IDirect3DDevice9* device, const ScreenVertex* vertices, unsigned triangles) {
    device->BeginScene();
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, triangles, vertices, sizeof(ScreenVertex));
    device->EndScene();
}

void drawQuad(HeadlessDevice& device, float left, float top, float right, float bottom, float z,
              std::uint32_t argb) {
    // Direct3D 9 puts pixel centres on whole coordinates, hence the half-pixel shift: left 10 and
    // right 12 become 9.5 and 11.5, covering columns 10 and 11. The corner order makes the first
    // triangle clockwise, which default culling keeps.
    const ScreenVertex quad[4] = {{left - 0.5f, bottom - 0.5f, z, 1, argb},
                                  {left - 0.5f, top - 0.5f, z, 1, argb},
                                  {right - 0.5f, bottom - 0.5f, z, 1, argb},
                                  {right - 0.5f, top - 0.5f, z, 1, argb}};
    drawStrip(device.get(), quad, 2);
}

void drawFrame(IDirect3DDevice9* device, const std::function<void()>& draw, bool present) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff282850, 1.0f, 0);
    device->BeginScene();
    draw();
    device->EndScene();
    if (present) device->Present(nullptr, nullptr, nullptr, nullptr);
}

void enableOverBlend(IDirect3DDevice9* device) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

ID3DXFont* bannerFont(IDirect3DDevice9* device, const char* face) {
    // "ＭＳ ゴシック" in code page 932, as the banner asks for it.
    static const char kBannerFace[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
    ID3DXFont* font = nullptr;
    // On success the caller owns the font and must release it.
    if (D3DXCreateFontA(device, 60, 30, 1000, 1, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                        ANTIALIASED_QUALITY, FIXED_PITCH | FF_DONTCARE,
                        face != nullptr ? face : kBannerFace, &font) != D3D_OK)
        return nullptr;
    return font;
}

}  // namespace quenlith::test
