/*
 * Implements a software IDirect3D9 and its device, which record clears and draws and rasterize
 * them later: at Present, when a frame grows full, or when a caller asks for the buffers. Setters
 * write into state_ and raise stateChanged_; the next stored draw passes that flag to frame_ and
 * lowers it. When Present draws, frame_ and last_ trade places, so the next frame can be compared
 * with the one just shown. Strips and meshes are accepted only between BeginScene and EndScene,
 * and Present only outside them. The free functions near the end serve inspection: they expose
 * buffers, planes and counters, or run a mesh through the vertex stage without recording it.
 */
#include "device/device.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include "render/renderer.h"
#include "render/vertex_pipeline.h"
#include "window/window_system.h"

namespace quenlith::device {
namespace {

// What Direct3DCreate9 hands out (see ProgramDeviceOptions).
Options gProgramOptions;

// Settings in code win over the environment, and the environment over the machine's core count.
// Only the last two are capped: "100" gives 64, and 32 reported cores give 16. Text that atoi
// reads as 0, such as "abc", falls through to the core count.
int threadsFor(const Options& options) {
    if (options.threads > 0) return options.threads;
    if (const char* setting = std::getenv("QUENLITH_DEVICE_THREADS")) {
        const int n = std::atoi(setting);
        if (n >= 1) return std::min(n, 64);
    }
    // hardware_concurrency may return 0 when the count is unknown; the lower bound turns that into
    // one thread.
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
}
// Either source can switch this on, but the environment cannot switch it off again. Only the exact
// text "1" counts, so "true" or "01" leaves it off.
bool referenceOnlyFor(const Options& options) {
    if (options.referenceOnly) return true;
    const char* setting = std::getenv("QUENLITH_REFERENCE_PIXELS");
    return setting != nullptr && std::strcmp(setting, "1") == 0;
}
// The behaviour flags of each CreateDevice call in order, refused calls included.
std::vector<DWORD> gCreationAttempts;
int gLiveDevices = 0;
int gFramesDrawnAtPresent = 0;

class Direct3D final : public IDirect3D9 {
public:
    explicit Direct3D(const Options& options) : options_(options) {}
    ULONG AddRef() override { return ++references_; }
    // The count starts at 1 for the creator, and each device holds one more. The object therefore
    // outlives the program's own Release while a device is still alive.
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
        // Noted before any check, so that a refused attempt is listed too. A program that tries
        // hardware processing, is refused and then retries with software leaves two entries.
        gCreationAttempts.push_back(flags);
        if (device == nullptr || params == nullptr) return D3DERR_INVALIDCALL;
        *device = nullptr;
        // Exactly one of the two processing bits must be set: with both or neither, the masked
        // value equals neither constant and the call is refused below.
        const DWORD processing =
            flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING);
        // The window in the parameters takes precedence; the focus window stands in only when that
        // one is null.
        HWND window = params->hDeviceWindow != nullptr ? params->hDeviceWindow : focusWindow;
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || !params->Windowed ||
            !platform::isWindow(window) ||
            (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
             processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING))
            return D3DERR_INVALIDCALL;
        // A separate code from the invalid-argument one: the request is well formed, but this kind
        // of processing is not offered, so a caller can tell that software processing is worth
        // trying.
        if (processing == D3DCREATE_HARDWARE_VERTEXPROCESSING && !options_.hardwareVertexProcessing)
            return D3DERR_NOTAVAILABLE;
        // A huge unsigned size turns negative in the cast (0xFFFFFFFF becomes -1) and is caught by
        // the same test as zero.
        int width = static_cast<int>(params->BackBufferWidth);
        int height = static_cast<int>(params->BackBufferHeight);
        if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
        // The defaults are written back into the caller's structure, and only once all checks have
        // passed, so a refused call leaves the parameters as they were.
        if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
        if (params->BackBufferCount == 0) params->BackBufferCount = 1;
        *device = new Device(this, window, width, height, params->EnableAutoDepthStencil != FALSE,
                             options_);
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (adapter != D3DADAPTER_DEFAULT || type != D3DDEVTYPE_HAL || caps == nullptr)
            return D3DERR_INVALIDCALL;
        describeCaps(caps);
        return D3D_OK;
    }

private:
    ULONG references_ = 1;
    // A copy, so changing the program-wide options later does not affect an object already
    // created.
    Options options_;
};

}  // namespace

// The reference taken on the parent is given back in the destructor. The default state is written
// directly, not through assign; stateChanged_ starts out true, so the first draw is still recorded
// as having new state.
Device::Device(IDirect3D9* parent, HWND window, int width, int height, bool depthBuffer,
               const Options& options)
    : parent_(parent),
      window_(window),
      width_(width),
      height_(height),
      repeatedFramesKept_(options.repeatedFramesKept),
      referenceOnly_(referenceOnlyFor(options)),
      surface_(width, height, depthBuffer, 0xFF000000u),
      renderer_(std::make_unique<render::Renderer>(threadsFor(options), height,
                                                   options.threadsAsNeeded)) {
    parent_->AddRef();
    setDefaultState(state_, depthBuffer);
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

// The destructor is private, so a device ends only here, when the last reference goes.
ULONG Device::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// Built anew for each use, because the planes can appear or vanish and drawnCommands_ moves on
// between parts of a frame.
raster::Target Device::target() {
    raster::Target t = surface_.target();
    t.referenceOnly = referenceOnly_;
    // A frame drawn in parts (drawIfFull, a read midway) numbers its draws on from the last part.
    t.drawPlane = drawPlane_.empty() ? nullptr : drawPlane_.data();
    t.sameAs = sameAs_.empty() ? nullptr : sameAs_.data();
    // The number of the part's first command. If 300 commands of this frame were drawn earlier,
    // the next part counts on from 300.
    t.draw = drawnCommands_;
    return t;
}

// An empty drawPlane_ is what marks the plane as not kept, so both vectors are filled and emptied
// together.
void Device::keepDrawPlane(bool kept) {
    if (!kept) {
        // Swapping with a temporary gives the memory back; clear() would keep the capacity.
        std::vector<std::uint32_t>().swap(drawPlane_);
        std::vector<std::uint32_t>().swap(sameAs_);
        return;
    }
    // Asking again while the plane is kept must not wipe the marks already in it.
    if (!drawPlane_.empty()) return;
    drawPlane_.assign(surface_.pixels(), raster::kNoDraw);
    sameAs_.assign(surface_.pixels(), raster::kNoDraw);
    // The picture already shown has no plane: the next frame is drawn even if it repeats.
    frame_.stopFollowing();
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD) {
    if ((flags & D3DCLEAR_ZBUFFER) && !surface_.hasDepth()) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL;  // no stencil bits here
    // Depth lies in [0, 1]; refusing anything else (NaN too) keeps every stored depth a number.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    // No rectangles clear the whole target, whatever the count; rectangles are cleared as many
    // as the count says, so a count of 0 with rectangles clears nothing.
    const D3DRECT whole = {0, 0, width_, height_};
    // A null rects pointer means one pass over the whole target, even with a count of 0.
    const DWORD cleared = rects == nullptr ? 1 : count;
    for (DWORD i = 0; i < cleared; ++i) {
        const D3DRECT& r = rects == nullptr ? whole : rects[i];
        record::ClearWork c = {};
        c.color = (flags & D3DCLEAR_TARGET) != 0;
        c.depth = (flags & D3DCLEAR_ZBUFFER) != 0;
        c.argb = color | 0xFF000000u;  // the back buffer keeps no alpha
        c.z = z;
        // Rectangles are clipped to the target here, so the recorded work stays inside it. On a
        // 640 by 480 target, (-5, 10)-(700, 20) becomes (0, 10)-(640, 20).
        c.left = static_cast<int>(std::max<LONG>(0, r.x1));
        c.top = static_cast<int>(std::max<LONG>(0, r.y1));
        c.right = static_cast<int>(std::min<LONG>(width_, r.x2));
        c.bottom = static_cast<int>(std::min<LONG>(height_, r.y2));
        // A rectangle that is inverted or wholly outside ends up empty after clipping and is
        // skipped without an error. So is a clear that names neither colour nor depth.
        if (c.left >= c.right || c.top >= c.bottom || !(c.color || c.depth)) continue;
        frame_.clear(c);
        // Checked after each rectangle, not once at the end, since a long list can fill the frame
        // midway.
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
    // Only the whole picture can be shown: source, destination and dirty regions are refused, and
    // so is a call before EndScene. A refused call leaves the recorded frame untouched.
    if (inScene_ || source != nullptr || dest != nullptr || dirty != nullptr)
        return D3DERR_INVALIDCALL;
    // Only a frame that starts from a cleared target: one that draws over the last picture
    // (blending, say) would not give the same pixels again.
    const bool repeats = repeatedFramesKept_ && frame_.whole() && last_.whole() &&
                         frame_.repeated(last_) &&
                         last_.startsFromClear(width_, height_, surface_.hasDepth());
    if (!repeats) {
        // While a frame follows the last one, a repeated mesh may have been accepted without being
        // stored. Following has to end before the renderer reads the frame.
        frame_.stopFollowing();
        renderer_->render(frame_, target());
        depthSettled_ = false;
        // Counts only frames rendered here; a repeated frame leaves it unchanged, which is how
        // reuse can be observed.
        ++gFramesDrawnAtPresent;
        // The frame just drawn becomes the one to compare with, and the older one's object is
        // reset below for the next recording. On a repeat nothing is swapped: last_ already
        // describes the pixels in the buffers.
        std::swap(frame_, last_);
    }
    frame_.reset();
    frame_.expectAsMuchAs(last_);
    drawnCommands_ = 0;
    // The next frame is compared with this one as it is recorded (see record/frame.h).
    if (repeatedFramesKept_ && last_.whole()) frame_.follow(last_);
    HWND target = destWindow != nullptr ? destWindow : window_;
    // The last argument is true only if the pixels are unchanged and this same window was the last
    // to get them. A repeated frame sent to a different window still counts as new there.
    platform::presentToWindow(target, surface_.color(), width_, height_,
                              repeats && target == lastPresentedTo_);
    lastPresentedTo_ = target;
    return D3D_OK;
}

// Draws what is recorded so far and starts the frame's next part. The target is built before
// drawnCommands_ advances, so this part is numbered from its own first command.
void Device::drawFull() {
    renderer_->render(frame_, target());
    depthSettled_ = false;
    drawnCommands_ += static_cast<std::uint32_t>(frame_.commands().size());
    frame_.reset();
    // Marked after the reset, so the mark belongs to the part that follows. Present then sees a
    // frame that is not whole and draws it instead of comparing it.
    frame_.markPartial();
}

// Has a lasting effect even when nothing is pending: last_ is marked partial, so the current frame
// cannot be skipped as a repeat at the next Present.
raster::Target Device::drawnTarget() {
    frame_.stopFollowing();
    // Must be noted before the frame is reset below, since an empty frame would no longer show
    // that something was drawn.
    if (!frame_.commands().empty()) depthSettled_ = false;
    renderer_->render(frame_, target());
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

// Null for any transform other than these three; the setter and getter both turn that into an
// invalid call.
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
        // View and projection go through assign, so setting an equal matrix does not count as a
        // change and meshes can still take the inline path in recordMesh.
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
    if (light == nullptr) return D3DERR_INVALIDCALL;
    // A new light starts disabled. For a known index nothing is inserted, so the line below
    // replaces the light and its enabled flag survives.
    const auto [slot, added] = lights_.try_emplace(index, LightSlot{*light, false});
    if (!added) slot->second.light = *light;
    // A disabled light is not part of the drawing state, so changing it does not disturb the next
    // draw.
    if (slot->second.enabled) lightsChanged();
    return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light) {
    const auto slot = lights_.find(index);
    if (slot == lights_.end() || light == nullptr) return D3DERR_INVALIDCALL;
    *light = slot->second.light;
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
    auto slot = lights_.find(index);
    const bool on = enable != FALSE;
    // Comes before the limit check, so enabling a light that is already on succeeds even when the
    // maximum is reached.
    if (slot != lights_.end() && slot->second.enabled == on) return D3D_OK;
    // MaxActiveLights says how many may shine at once: one more is refused, and nothing
    // changes, not even a light made for the index.
    if (on && state_.lightCount == static_cast<DWORD>(record::kMaxActiveLights))
        return D3DERR_INVALIDCALL;
    // Disabling an index never set also gets here: it creates the default light, switched off, and
    // GetLight then finds it.
    if (slot == lights_.end()) {
        // Enabling a light never set gives it the runtime's default: white, down +z.
        D3DLIGHT9 light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        slot = lights_.emplace(index, LightSlot{light, false}).first;
    }
    slot->second.enabled = on;
    lightsChanged();
    return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
    const auto slot = lights_.find(index);
    if (slot == lights_.end() || enable == nullptr) return D3DERR_INVALIDCALL;
    *enable = slot->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

// Rebuilds the packed list from scratch. With lights 2 and 7 on, they take places 0 and 1;
// switching 2 off moves 7 to place 0.
void Device::lightsChanged() {
    // Unused places are zeroed, so the comparison below sees no leftovers from lights that have
    // been switched off.
    D3DLIGHT9 active[record::kMaxActiveLights] = {};
    DWORD count = 0;
    for (const auto& [index, slot] : lights_)
        if (slot.enabled && count < static_cast<DWORD>(record::kMaxActiveLights))
            active[count++] = slot.light;
    // Arrays cannot be assigned with =, so this does by hand what assign does for single values.
    if (!record::sameBits(state_.lights, active)) {
        std::copy(std::begin(active), std::end(active), std::begin(state_.lights));
        stateChanged_ = true;
    }
    assign(state_.lightCount, count);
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
    // The bounds protect the array. Any state within them is stored and can be read back, whether
    // or not drawing uses it.
    if (state < 0 || state >= record::kRenderStateCount) return D3DERR_INVALIDCALL;
    assign(state_.renderStates[state], value);
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state < 0 || state >= record::kRenderStateCount || value == nullptr)
        return D3DERR_INVALIDCALL;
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
    // The one accepted vertex has four floats of position and a 32-bit colour, 16 + 4 = 20 bytes;
    // a larger stride skips extra data. The format must still be set when drawing, and recording a
    // mesh replaces it.
    if (!inScene_ || type != D3DPT_TRIANGLESTRIP || data == nullptr ||
        state_.fvf != kTransformedColoured || stride < 20)
        return D3DERR_INVALIDCALL;
    // Nothing is recorded, so stateChanged_ stays as it is for the next real draw.
    if (primitiveCount == 0) return D3D_OK;
    frame_.strip(state_, stateChanged_, static_cast<const std::uint8_t*>(data), stride,
                 primitiveCount);
    // The state up to this point is now recorded, so from here the flag covers only changes made
    // after this draw.
    stateChanged_ = false;
    drawIfFull();
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (caps == nullptr) return D3DERR_INVALIDCALL;
    describeCaps(caps);
    return D3D_OK;
}

// The structure is zeroed first, so whatever is not filled in below is reported as not supported.
// A new ability of the renderer must be added here before programs can see it.
void describeCaps(D3DCAPS9* caps) {
    *caps = {};
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = D3DADAPTER_DEFAULT;
    // Pre-transformed vertices are clipped (at the guard band, and at near and far while the
    // depth test is on).
    caps->PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                              D3DPMISCCAPS_CLIPTLVERTS;
    caps->ZCmpCaps = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL |
                     D3DPCMPCAPS_LESSEQUAL | D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL |
                     D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
    caps->SrcBlendCaps = caps->DestBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE |
                                               D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                                               D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA;
    caps->AlphaCmpCaps = 0;  // ALPHATESTENABLE is stored, not drawn
    caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                      D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    // Of the light types, only directional lights are announced.
    caps->VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    // The same constant limits LightEnable, so the reported number and the enforced one cannot
    // drift apart.
    caps->MaxActiveLights = record::kMaxActiveLights;
}

// The full path behind recordMesh, taken when something besides the world changed or the mesh does
// not repeat the last frame's next draw.
HRESULT Device::storeMesh(const std::shared_ptr<record::MeshGeometry>& geometry) {
    if (!inScene_ || geometry == nullptr) return D3DERR_INVALIDCALL;
    // Done before recording, so a change of format is part of this mesh's state. It also
    // overwrites the program's format: GetFVF returns the mesh format until SetFVF is called
    // again.
    assign(state_.fvf, kMeshFormat);
    frame_.mesh(state_, stateChanged_, geometry);
    stateChanged_ = false;
    drawIfFull();
    return D3D_OK;
}

HRESULT Device::recordMask(const record::MaskWork& mask, const std::uint8_t* bytes) {
    // Rows may be padded, so pitch may exceed width. A negative pitch fails too, because width is
    // already known not to be negative.
    if (bytes == nullptr || mask.width < 0 || mask.height < 0 || mask.pitch < mask.width)
        return D3DERR_INVALIDCALL;
    frame_.mask(state_, stateChanged_, mask, bytes);
    stateChanged_ = false;
    drawIfFull();
    return D3D_OK;
}

// Not a plain getter: it draws all pending work first. A device of another implementation gives
// null.
const std::uint32_t* backBuffer(IDirect3DDevice9* device) {
    Device* ours = ourDevice(device);
    return ours != nullptr ? ours->drawnTarget().color : nullptr;
}

const float* depthBuffer(IDirect3DDevice9* device) {
    Device* ours = ourDevice(device);
    return ours != nullptr ? ours->drawnTarget().depth : nullptr;
}

// The planes are handed out as the rasterizer filled them, so the marker for an untouched pixel
// must be the same on both sides.
static_assert(kNoDraw == raster::kNoDraw);

void setDrawPlaneKept(IDirect3DDevice9* device, bool kept) {
    if (Device* ours = ourDevice(device)) ours->keepDrawPlane(kept);
}

// Unlike backBuffer, this does not draw pending work, so the plane shows only what has been
// rendered so far. Null if the plane is not kept.
const std::uint32_t* drawPlane(IDirect3DDevice9* device) {
    const Device* ours = ourDevice(device);
    return ours != nullptr ? ours->drawPlane() : nullptr;
}

const std::uint32_t* sameColourPlane(IDirect3DDevice9* device) {
    const Device* ours = ourDevice(device);
    return ours != nullptr ? ours->sameColourPlane() : nullptr;
}

// Moves the planes out instead of copying them. The device is left with empty ones, so keeping has
// stopped until setDrawPlaneKept turns it on again. If they were not kept, the result is empty.
InspectionPlanes takeInspectionPlanes(IDirect3DDevice9* device) {
    Device* ours = ourDevice(device);
    if (ours == nullptr) return InspectionPlanes();
    ours->drawnTarget();  // everything recorded drawn first
    return ours->takePlanes();
}

// Works out what would become of each triangle under the device's current state, but with the
// world matrix passed in. The device is only read: nothing is recorded or drawn. The vertices must
// be laid out as record::MeshVertex.
bool meshFate(IDirect3DDevice9* device, const D3DMATRIX& world, const void* vertices,
              std::size_t vertexCount, const std::uint16_t* indices, std::size_t triangleCount,
              MeshFate* fate) {
    // Cleared before the device is checked, so a false return leaves no results from an earlier
    // call.
    fate->outsideView = fate->behindEye = fate->tooLarge = fate->culled = fate->noArea = 0;
    fate->pieces.clear();
    fate->covered.clear();
    const Device* ours = ourDevice(device);
    if (ours == nullptr) return false;
    // Kept per thread so that its storage is reused from one call to the next.
    static thread_local render::MeshPieces pieces;
    render::meshPieces(ours->state(), render::deriveState(ours->state()).raster, world,
                       static_cast<const record::MeshVertex*>(vertices), vertexCount, indices,
                       triangleCount, ours->backBufferWidth(), ours->backBufferHeight(), &pieces);
    auto count = [&](render::PieceFate fate) { return pieces.count[static_cast<int>(fate)]; };
    fate->outsideView = count(render::PieceFate::OutsideView);
    fate->behindEye = count(render::PieceFate::BehindEye);
    fate->tooLarge = count(render::PieceFate::TooLarge);
    fate->culled = count(render::PieceFate::Culled);
    fate->noArea = count(render::PieceFate::NoArea);
    for (const render::MeshPiece& p : pieces.kept) {
        const bool drawn = p.fate == render::PieceFate::Drawn;
        fate->pieces.push_back({{p.x[0], p.x[1], p.x[2]}, {p.y[0], p.y[1], p.y[2]}, drawn});
        // Undrawn pieces are listed with their corners as well, but only drawn ones add to the
        // covered rows.
        if (drawn) raster::coveredRows(p.triangle, &fate->covered);
    }
    return true;
}

// The caller owns the one reference the new object starts with.
IDirect3D9* createDirect3D(const Options& options) {
    return new Direct3D(options);
}

// Replaces the program-wide options for this object's lifetime and puts the previous ones back at
// the end. Nested uses must end in reverse order, or an outer one's options would come back after
// it is gone.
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

// The entry point a program calls. A different SDK version gets null, and the options in force at
// the time of the call are the ones the object keeps.
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    return quenlith::device::createDirect3D(quenlith::device::gProgramOptions);
}
