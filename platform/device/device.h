// The software device behind IDirect3DDevice9: the API's front end. Each call checks its
// arguments as the runtime does and copies what it needs: setters into the state, draws into
// the frame's recorded work. Present has the renderer draw the frame into the back buffer
// (or keeps the last frame's pixels when the work repeats) and shows it in the window.
#pragma once

#include <d3d9.h>

#include <map>
#include <memory>
#include <typeinfo>
#include <vector>

#include "device/inspect.h"
#include "raster/rasterizer.h"
#include "raster/surface.h"
#include "record/device_state.h"
#include "record/frame.h"

namespace quenlith::render {
class Renderer;
}

namespace quenlith::device {

class Device final : public IDirect3DDevice9 {
public:
    Device(IDirect3D9* parent, HWND window, int width, int height, bool depthBuffer,
           const Options& options);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND destWindow,
                    const RGNDATA* dirty) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* data,
                            UINT stride) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;

    // What the helper library records beyond the API (see helper_seam.h). A mesh with
    // nothing changed but the world, repeating the last frame's next draw, changes nothing
    // here and stores nothing: that is checked inline, and the rest is storeMesh's. At rest a
    // stage makes these calls by the ten thousand.
    HRESULT recordMesh(const std::shared_ptr<record::MeshGeometry>& geometry) {
        if (inScene_ && !stateChanged_ && state_.fvf == kMeshFormat &&
            frame_.repeatsSharedMesh(state_.world, geometry.get()))
            return D3D_OK;
        return storeMesh(geometry);
    }
    HRESULT recordMask(const record::MaskWork& mask, const std::uint8_t* bytes);
    const record::DeviceState& state() const { return state_; }
    int backBufferWidth() const { return width_; }
    int backBufferHeight() const { return height_; }

    // The buffers with everything recorded so far drawn into them, for a caller who reads
    // (or writes) them directly.
    raster::Target drawnTarget();
    // The inspection plane (inspect.h): kept from now on, or dropped.
    void keepDrawPlane(bool kept);
    const std::uint32_t* drawPlane() const {
        return drawPlane_.empty() ? nullptr : drawPlane_.data();
    }
    InspectionPlanes takePlanes() {
        InspectionPlanes planes;
        planes.draws.swap(drawPlane_);
        planes.sameAs.swap(sameAs_);
        return planes;
    }
    const std::uint32_t* sameColourPlane() const {
        return sameAs_.empty() ? nullptr : sameAs_.data();
    }

private:
    static constexpr DWORD kMeshFormat = D3DFVF_XYZ | D3DFVF_NORMAL;  // a mesh sets its format
    ~Device();
    HRESULT storeMesh(const std::shared_ptr<record::MeshGeometry>& geometry);
    D3DMATRIX* transformSlot(D3DTRANSFORMSTATETYPE state);
    raster::Target target();
    // After each recording: a frame that has grown big is drawn now, and is then partial.
    void drawIfFull() {
        if (frame_.full()) drawFull();
    }
    void drawFull();
    // The enabled lights into the state, by rising index.
    void lightsChanged();
    // Sets a piece of the state, noting whether anything but the world transform changed
    // since the last draw was recorded (most draws of a stage change only that).
    template <class T>
    void assign(T& slot, const T& value) {
        if (record::sameBits(slot, value)) return;
        slot = value;
        stateChanged_ = true;
    }

    ULONG references_ = 1;
    IDirect3D9* parent_;
    HWND window_;
    int width_, height_;
    bool inScene_ = false;
    bool repeatedFramesKept_;
    bool referenceOnly_;  // no fast path, for pixels or vertices (Options::referenceOnly)
    record::DeviceState state_;
    bool stateChanged_ = true;
    // Every light set, at whatever index, and whether it is enabled (at most
    // kMaxActiveLights are).
    struct LightSlot {
        D3DLIGHT9 light;
        bool enabled;
    };
    std::map<DWORD, LightSlot> lights_;
    raster::Surface surface_;               // the back buffer and the depth buffer
    std::vector<std::uint32_t> drawPlane_;  // empty unless kept
    std::vector<std::uint32_t> sameAs_;     // beside it (raster::Target::sameAs)
    std::uint32_t drawnCommands_ = 0;       // of the frame being recorded, drawn already
    record::Frame frame_;                   // being recorded
    record::Frame last_;                    // the last presented frame's work
    HWND lastPresentedTo_ = nullptr;
    std::unique_ptr<render::Renderer> renderer_;  // (render/renderer.h, which brings threads)
    bool depthSettled_ = true;  // no cleared tile waits to be written out for a reader
};

// What devices of ours do, in the runtime's words.
void describeCaps(D3DCAPS9* caps);

// The device itself when it is one of ours, else null. Device is final, so comparing the
// dynamic type is exact, and far cheaper than a cast that searches the hierarchy (meshes ask
// once per draw).
inline Device* ourDevice(IDirect3DDevice9* device) {
    return device != nullptr && typeid(*device) == typeid(Device) ? static_cast<Device*>(device)
                                                                  : nullptr;
}

}  // namespace quenlith::device
