#include "device/device.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <thread>

#include "render/vertex_pipeline.h"
#include "window/window_system.h"

namespace quenlith::device {
namespace {

// What Direct3DCreate9 hands out (see ProgramDeviceOptions).
Options gProgramOptions;

int threadsFor(const Options& options) {
    if (options.threads > 0) return options.threads;
    if (const char* setting = std::getenv("QUENLITH_DEVICE_THREADS")) {
        const int n = std::atoi(setting);
        if (n >= 1) return std::min(n, 64);
    }
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
}
std::vector<DWORD> gCreationAttempts;
int gLiveDevices = 0;
int gFramesDrawnAtPresent = 0;

class Direct3D final : public IDirect3D9 {
public:
    explicit Direct3D(const Options& options) : options_(options) {}
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
        gCreationAttempts.push_back(flags);
        if (device == nullptr || params == nullptr) return D3DERR_INVALIDCALL;
        *device = nullptr;
        const DWORD processing =
            flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        HWND window = params->hDeviceWindow != nullptr ? params->hDeviceWindow : focusWindow;
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !params->Windowed ||
            !platform::isWindow(window) ||
            (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
             processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING))
            return D3DERR_INVALIDCALL;
        if (processing == D3DCREATE_HARDWARE_VERTEXPROCESSING && !options_.hardwareVertexProcessing)
            return D3DERR_NOTAVAILABLE;
        int width = static_cast<int>(params->BackBufferWidth);
        int height = static_cast<int>(params->BackBufferHeight);
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
        if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
        if (params->BackBufferCount == 0) params->BackBufferCount = 1;
        *device = new Device(this, window, width, height, params->EnableAutoDepthStencil != FALSE,
                             options_);
        return D3D_OK;
    }

private:
    ULONG references_ = 1;
    Options options_;
};

}  // namespace

Device::Device(IDirect3D9* parent, HWND window, int width, int height, bool depthBuffer,
               const Options& options)
    : parent_(parent),
      window_(window),
      width_(width),
      height_(height),
      repeatedFramesKept_(options.repeatedFramesKept),
      color_(static_cast<std::size_t>(width) * height, 0xFF000000u),
      depth_(depthBuffer ? static_cast<std::size_t>(width) * height : 0, 1.0f),
      renderer_(threadsFor(options), height, options.threadsAsNeeded) {
    parent_->AddRef();
    setDefaultState(state_, depthBuffer);
    const int columns = (width + raster::kDepthTile - 1) / raster::kDepthTile;
    const int rowsOfTiles = (height + raster::kDepthTile - 1) / raster::kDepthTile;
    tileBounds_.assign(static_cast<std::size_t>(columns) * rowsOfTiles, 1.0f);
    tileStale_.assign(tileBounds_.size(), 1);
    tiles_ = {tileBounds_.data(), tileStale_.data(), columns};
    if (repeatedFramesKept_) frame_.follow(last_);  // nothing drawn yet repeats nothing recorded
    ++gLiveDevices;
}

Device::~Device() {
    --gLiveDevices;
    parent_->Release();
}

ULONG Device::AddRef() {
    return ++references_;
}

ULONG Device::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

raster::Target Device::target() {
    raster::Target t = {color_.data(), depth_.empty() ? nullptr : depth_.data(), width_, height_,
                        depth_.empty() ? nullptr : &tiles_};
    // A frame drawn in parts (drawIfFull, a read midway) numbers its draws on from the last part.
    t.drawPlane = drawPlane_.empty() ? nullptr : drawPlane_.data();
    t.draw = drawnCommands_;
    return t;
}

void Device::keepDrawPlane(bool kept) {
    if (!kept) {
        std::vector<std::uint32_t>().swap(drawPlane_);
        return;
    }
    if (!drawPlane_.empty()) return;
    drawPlane_.assign(color_.size(), raster::kNoDraw);
    // The picture already shown has no plane: the next frame is drawn even if it repeats.
    frame_.stopFollowing();
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD) {
    if ((flags & D3DCLEAR_ZBUFFER) && depth_.empty()) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;  // no stencil bits here
    if (count > 0 && rects == nullptr) return D3DERR_INVALIDCALL;
    // Depth lies in [0, 1]; refusing anything else (NaN too) keeps every stored depth a number.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    const D3DRECT whole = {0, 0, width_, height_};
    for (DWORD i = 0; i < std::max<DWORD>(count, 1); ++i) {
        const D3DRECT& r = count == 0 ? whole : rects[i];
        record::ClearWork c = {};
        c.color = (flags & D3DCLEAR_TARGET) != 0;
        c.depth = (flags & D3DCLEAR_ZBUFFER) != 0;
        c.argb = color | 0xFF000000u;  // the back buffer keeps no alpha
        c.z = z;
        c.left = static_cast<int>(std::max<LONG>(0, r.x1));
        c.top = static_cast<int>(std::max<LONG>(0, r.y1));
        c.right = static_cast<int>(std::min<LONG>(width_, r.x2));
        c.bottom = static_cast<int>(std::min<LONG>(height_, r.y2));
        if (c.left >= c.right || c.top >= c.bottom || !(c.color || c.depth)) continue;
        frame_.clear(c);
        drawIfFull();
    }
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

// A frame that starts by clearing the whole target and records the very same work as the
// last one, both recorded whole between two Presents, gives the very same pixels: they are
// already in the buffers, so it is not drawn.
HRESULT Device::Present(const RECT* source, const RECT* dest, HWND destWindow,
                        const RGNDATA* dirty) {
    if (inScene_ || source != nullptr || dest != nullptr || dirty != nullptr)
        return D3DERR_INVALIDCALL;
    // Only a frame that starts from a cleared target: one that draws over the last picture
    // (blending, say) would not give the same pixels again.
    const bool repeats = repeatedFramesKept_ && frame_.whole() && last_.whole() &&
                         frame_.repeated(last_) &&
                         last_.startsFromClear(width_, height_, !depth_.empty());
    if (!repeats) {
        frame_.stopFollowing();
        renderer_.render(frame_, target());
        depthSettled_ = false;
        ++gFramesDrawnAtPresent;
        std::swap(frame_, last_);
    }
    frame_.reset();
    drawnCommands_ = 0;
    // The next frame is compared with this one as it is recorded (see record/frame.h).
    if (repeatedFramesKept_ && last_.whole()) frame_.follow(last_);
    HWND target = destWindow != nullptr ? destWindow : window_;
    platform::presentToWindow(target, color_.data(), width_, height_,
                              repeats && target == lastPresentedTo_);
    lastPresentedTo_ = target;
    return D3D_OK;
}

void Device::drawFull() {
    renderer_.render(frame_, target());
    depthSettled_ = false;
    drawnCommands_ += static_cast<std::uint32_t>(frame_.commands().size());
    frame_.reset();
    frame_.markPartial();
}

raster::Target Device::drawnTarget() {
    frame_.stopFollowing();
    if (!frame_.commands().empty()) depthSettled_ = false;
    renderer_.render(frame_, target());
    // What is read may be written by the caller: the buffers no longer match any recording.
    if (!frame_.commands().empty()) {
        drawnCommands_ += static_cast<std::uint32_t>(frame_.commands().size());
        frame_.reset();
        frame_.markPartial();
    }
    last_.markPartial();
    const raster::Target drawn = target();
    // Cleared tiles are written out for the reader, once after each drawing (readers come
    // pixel by pixel).
    if (!depthSettled_) raster::settleDepth(drawn);
    depthSettled_ = true;
    return drawn;
}

D3DMATRIX* Device::transformSlot(D3DTRANSFORMSTATETYPE state) {
    if (state == D3DTS_WORLD) return &state_.world;
    if (state == D3DTS_VIEW) return &state_.view;
    if (state == D3DTS_PROJECTION) return &state_.projection;
    return nullptr;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3DMATRIX* slot = transformSlot(state);
    if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
    if (state == D3DTS_WORLD) {
        *slot = *matrix;  // every draw records its own world transform
    } else {
        assign(*slot, *matrix);
    }
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    D3DMATRIX* slot = transformSlot(state);
    if (slot == nullptr || matrix == nullptr) return D3DERR_INVALIDCALL;
    *matrix = *slot;
    return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (index >= kMaxLights || light == nullptr) return D3DERR_INVALIDCALL;
    assign(state_.lights[index], *light);
    assign(state_.lightSet[index], true);
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    if (index >= kMaxLights || light == nullptr || !state_.lightSet[index])
        return D3DERR_INVALIDCALL;
    *light = state_.lights[index];
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    if (index >= kMaxLights) return D3DERR_INVALIDCALL;
    if (!state_.lightSet[index]) {
        // Enabling a light never set gives it the runtime's default: white, down +z.
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        assign(state_.lights[index], light);
        assign(state_.lightSet[index], true);
    }
    assign(state_.lightEnabled[index], enable != FALSE);
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    if (index >= kMaxLights || enable == nullptr || !state_.lightSet[index])
        return D3DERR_INVALIDCALL;
    *enable = state_.lightEnabled[index] ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    assign(state_.material, *material);
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state < 0 || state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    assign(state_.renderStates[state], value);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state < 0 || state >= kRenderStateCount || value == nullptr) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    assign(state_.fvf, fvf);
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (fvf == nullptr) return D3DERR_INVALIDCALL;
    *fvf = state_.fvf;
    return D3D_OK;
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data,
                                UINT stride) {
    constexpr DWORD kTransformedColoured = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    if (!inScene_ || type != D3DPT_TRIANGLESTRIP || data == nullptr ||
        state_.fvf != kTransformedColoured || stride < 20)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    frame_.strip(state_, stateChanged_, static_cast<const std::uint8_t*>(data), stride,
                 primitiveCount);
    stateChanged_ = false;
    drawIfFull();
    return D3D_OK;
}

HRESULT Device::storeMesh(const std::shared_ptr<record::MeshGeometry>& geometry) {
    if (!inScene_ || geometry == nullptr) return D3DERR_INVALIDCALL;
    assign(state_.fvf, kMeshFormat);
    frame_.mesh(state_, stateChanged_, geometry);
    stateChanged_ = false;
    drawIfFull();
    return D3D_OK;
}

HRESULT Device::recordMask(const record::MaskWork& mask, const std::uint8_t* bytes) {
    if (bytes == nullptr || mask.width < 0 || mask.height < 0 || mask.pitch < mask.width)
        return D3DERR_INVALIDCALL;
    frame_.mask(state_, stateChanged_, mask, bytes);
    stateChanged_ = false;
    drawIfFull();
    return D3D_OK;
}

const std::uint32_t* backBuffer(IDirect3DDevice9* device) {
    Device* ours = ourDevice(device);
    return ours != nullptr ? ours->drawnTarget().color : nullptr;
}

const float* depthBuffer(IDirect3DDevice9* device) {
    Device* ours = ourDevice(device);
    return ours != nullptr ? ours->drawnTarget().depth : nullptr;
}

static_assert(kNoDraw == raster::kNoDraw);

void setDrawPlaneKept(IDirect3DDevice9* device, bool kept) {
    if (Device* ours = ourDevice(device)) ours->keepDrawPlane(kept);
}

const std::uint32_t* drawPlane(IDirect3DDevice9* device) {
    const Device* ours = ourDevice(device);
    return ours != nullptr ? ours->drawPlane() : nullptr;
}

IDirect3D9* createDirect3D(const Options& options) {
    return new Direct3D(options);
}

ProgramDeviceOptions::ProgramDeviceOptions(const Options& options) : previous_(gProgramOptions) {
    gProgramOptions = options;
}
ProgramDeviceOptions::~ProgramDeviceOptions() {
    gProgramOptions = previous_;
}

std::vector<DWORD> deviceCreationAttempts() {
    return gCreationAttempts;
}
void clearDeviceCreationAttempts() {
    gCreationAttempts.clear();
}
int liveDevices() {
    return gLiveDevices;
}
int framesDrawnAtPresent() {
    return gFramesDrawnAtPresent;
}

}  // namespace quenlith::device

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return quenlith::device::createDirect3D(quenlith::device::gProgramOptions);
}
