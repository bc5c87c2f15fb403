#include "device/device.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "d3dx/font_faces.h"
#include "device/inspect.h"
#include "window/window_system.h"

namespace quenlith::device {
namespace {

bool gHardwareAvailable = true;
int gDeviceThreads = 0;
bool gRepeatedFramesKept = true;


int deviceThreads() {
    if (gDeviceThreads > 0) return gDeviceThreads;
    if (const char* setting = std::getenv("QUENLITH_DEVICE_THREADS")) {
        const int n = std::atoi(setting);
        if (n >= 1) return std::min(n, 64);
    }
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
}
std::vector<DWORD> gCreationAttempts;
int gLiveDevices = 0;

class Direct3D final : public IDirect3D9 {
public:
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
        const DWORD processing = flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                          D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        HWND window = params->hDeviceWindow != nullptr ? params->hDeviceWindow : focusWindow;
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !params->Windowed ||
            !platform::isWindow(window) ||
            (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
             processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING))
            return D3DERR_INVALIDCALL;
        if (processing == D3DCREATE_HARDWARE_VERTEXPROCESSING && !gHardwareAvailable)
            return D3DERR_NOTAVAILABLE;
        int width = static_cast<int>(params->BackBufferWidth);
        int height = static_cast<int>(params->BackBufferHeight);
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
        if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
        if (params->BackBufferCount == 0) params->BackBufferCount = 1;
        *device = new Device(this, window, width, height, params->EnableAutoDepthStencil != FALSE,
                             flags);
        // Face lookup is slow; start it now so that the first font costs no frame.
        d3dx::prepareFontFaces();
        return D3D_OK;
    }

private:
    ULONG references_ = 1;
};

}  // namespace

Device::Device(IDirect3D9* parent, HWND window, int width, int height, bool depthBuffer,
               DWORD flags)
    : parent_(parent), window_(window), width_(width), height_(height), flags_(flags),
      color_(static_cast<std::size_t>(width) * height, 0xFF000000u),
      depth_(depthBuffer ? static_cast<std::size_t>(width) * height : 0, 1.0f),
      scratches_(static_cast<std::size_t>(deviceThreads())), workers_(static_cast<int>(scratches_.size())) {
    // For each worker, how many of its rows lie above each row: an O(1) test of whether a
    // triangle's rows touch the worker at all.
    const int stripes = workers_.size();
    ownedRows_.resize(static_cast<std::size_t>(stripes));
    for (int w = 0; w < stripes; ++w) {
        const raster::Rows rows = {kStripeHeight, stripes, w};
        std::vector<int>& owned = ownedRows_[static_cast<std::size_t>(w)];
        owned.assign(static_cast<std::size_t>(height) + 1, 0);
        for (int y = 0; y < height; ++y) owned[y + 1] = owned[y] + (rows.owns(y) ? 1 : 0);
    }
    parent_->AddRef();
    setDefaultState(state_, depthBuffer);
    const int columns = (width + raster::kDepthTile - 1) / raster::kDepthTile;
    const int rowsOfTiles = (height + raster::kDepthTile - 1) / raster::kDepthTile;
    tileBounds_.assign(static_cast<std::size_t>(columns) * rowsOfTiles, 1.0f);
    tileStale_.assign(tileBounds_.size(), 1);
    tiles_ = {tileBounds_.data(), tileStale_.data(), columns};
    ++gLiveDevices;
}

Device::~Device() {
    --gLiveDevices;
    parent_->Release();
}

ULONG Device::AddRef() { return ++references_; }

ULONG Device::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

raster::Target Device::target() {
    return {color_.data(), depth_.empty() ? nullptr : depth_.data(), width_, height_,
            depth_.empty() ? nullptr : &tiles_};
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
        Command c = {};
        c.kind = Command::Clear;
        c.flags = flags;
        c.color = color | 0xFF000000u;  // the back buffer keeps no alpha
        c.z = z;
        c.area = {std::max<LONG>(0, r.x1), std::max<LONG>(0, r.y1), std::min<LONG>(width_, r.x2),
                  std::min<LONG>(height_, r.y2)};
        queue(c);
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

HRESULT Device::Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA* dirty) {
    if (inScene_ || source != nullptr || dest != nullptr || dirty != nullptr) return D3DERR_INVALIDCALL;
    // At rest a frame repeats the last one exactly; its pixels are already in the buffers.
    if (gRepeatedFramesKept && !batchedThisFrame_ && lastValid_ && sameAsLastFrame()) {
        discardQueue();
    } else {
        const bool oneBatch = !batchedThisFrame_;
        if (oneBatch) rememberFrame();
        flush();
        lastValid_ = oneBatch;
    }
    batchedThisFrame_ = false;
    platform::presentToWindow(destWindow != nullptr ? destWindow : window_, color_.data(), width_, height_);
    return D3D_OK;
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
    *slot = *matrix;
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
    state_.lights[index] = *light;
    state_.lightSet[index] = true;
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    if (index >= kMaxLights || light == nullptr || !state_.lightSet[index]) return D3DERR_INVALIDCALL;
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
        state_.lights[index] = light;
        state_.lightSet[index] = true;
    }
    state_.lightEnabled[index] = enable != FALSE;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    if (index >= kMaxLights || enable == nullptr || !state_.lightSet[index]) return D3DERR_INVALIDCALL;
    *enable = state_.lightEnabled[index] ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    state_.material = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    if (material == nullptr) return D3DERR_INVALIDCALL;
    *material = state_.material;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state < 0 || state >= kRenderStateCount) return D3DERR_INVALIDCALL;
    state_.renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state < 0 || state >= kRenderStateCount || value == nullptr) return D3DERR_INVALIDCALL;
    *value = state_.renderStates[state];
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    state_.fvf = fvf;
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
    drawTransformedStrip(state_, *this, static_cast<const std::uint8_t*>(data), stride, primitiveCount);
    return D3D_OK;
}

HRESULT Device::drawMesh(DWORD fvf, std::shared_ptr<const void> keepAlive, std::uint64_t content,
                         const MeshVertex* vertices, std::size_t vertexCount, const std::uint16_t* indices,
                         std::size_t triangleCount) {
    if (!inScene_) return D3DERR_INVALIDCALL;
    state_.fvf = fvf;
    // Consecutive meshes mostly differ only in their world transform: share the rest.
    const std::size_t rest = offsetof(DeviceState, view);
    if (states_.empty() ||
        std::memcmp(reinterpret_cast<const char*>(&states_.back()) + rest,
                    reinterpret_cast<const char*>(&state_) + rest, sizeof(DeviceState) - rest) != 0) {
        states_.emplace_back();
        std::memcpy(static_cast<void*>(&states_.back()), &state_, sizeof(DeviceState));
    }
    if (meshCount_ == meshes_.size()) meshes_.emplace_back();
    MeshDraw& draw = meshes_[meshCount_];
    draw.keepAlive = std::move(keepAlive);
    draw.content = content;
    draw.vertices = vertices;
    draw.vertexCount = vertexCount;
    draw.indices = indices;
    draw.triangleCount = triangleCount;
    draw.state = states_.size() - 1;
    draw.world = state_.world;
    draw.options = rasterOptions(state_);
    Command c = {};
    c.kind = Command::Mesh;
    c.offset = meshCount_++;
    meshTriangles_ += triangleCount;
    queue(c);
    return D3D_OK;
}

void Device::drawCoverage(int x, int y, const std::uint8_t* coverage, int width, int height,
                          int pitch, D3DCOLOR color, const RECT& clip) {
    // The mask is copied: the caller's glyph may be gone before the batch is drawn.
    Command c = {};
    c.kind = Command::Coverage;
    c.options = rasterOptions(state_);
    c.x = x, c.y = y, c.width = width, c.height = height, c.pitch = pitch;
    c.color = color;
    c.area = clip;
    c.offset = coverage_.size();
    coverage_.insert(coverage_.end(), coverage, coverage + static_cast<std::size_t>(pitch) * height);
    queue(c);
}

void Device::triangle(const raster::Options& options, const raster::Vertex& v0, const raster::Vertex& v1,
                      const raster::Vertex& v2) {
    // Back faces and triangles off the target are dropped here rather than queued.
    if (raster::drawsNothing(target(), options, v0, v1, v2)) return;
    Command c = {};
    c.kind = Command::Triangle;
    c.options = options;
    c.v[0] = v0, c.v[1] = v1, c.v[2] = v2;
    queue(c);
}

const std::uint32_t* backBuffer(IDirect3DDevice9* device) {
    static_cast<Device*>(device)->flushForReading();
    return static_cast<Device*>(device)->target().color;
}

const float* depthBuffer(IDirect3DDevice9* device) {
    static_cast<Device*>(device)->flushForReading();
    return static_cast<Device*>(device)->target().depth;
}

void setDeviceThreads(int threads) { gDeviceThreads = threads; }
void setRepeatedFramesKept(bool kept) { gRepeatedFramesKept = kept; }

void setHardwareVertexProcessingAvailable(bool available) { gHardwareAvailable = available; }
std::vector<DWORD> deviceCreationAttempts() { return gCreationAttempts; }
void clearDeviceCreationAttempts() { gCreationAttempts.clear(); }
int liveDevices() { return gLiveDevices; }

}  // namespace quenlith::device

IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return new quenlith::device::Direct3D();
}
