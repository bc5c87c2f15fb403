/*
 * Each call resolves the interface pointer through ourDevice, which yields null for a null or
 * foreign device, and only then forwards to the Device's recording methods or reads its size.
 */
#include "device/helper_seam.h"

#include "device/device.h"

namespace quenlith::device {

HRESULT recordMesh(IDirect3DDevice9* device,
                   const std::shared_ptr<record::MeshGeometry>& geometry) {
    Device* ours = ourDevice(device);
    return ours != nullptr ? ours->recordMesh(geometry) : D3DERR_INVALIDCALL;
}

HRESULT recordCoverage(IDirect3DDevice9* device, int x, int y, const std::uint8_t* mask, int width,
                       int height, int pitch, D3DCOLOR argb, const RECT& clip) {
    Device* ours = ourDevice(device);
    if (ours == nullptr) return D3DERR_INVALIDCALL;
    // Zeroed first, so a member not set below holds zero rather than an indeterminate value.
    record::MaskWork work = {};
    work.x = x, work.y = y, work.width = width, work.height = height, work.pitch = pitch;
    work.argb = argb;
    work.clipLeft = clip.left, work.clipTop = clip.top, work.clipRight = clip.right,
    work.clipBottom = clip.bottom;
    return ours->recordMask(work, mask);
}

HRESULT backBufferSize(IDirect3DDevice9* device, int* width, int* height) {
    Device* ours = ourDevice(device);
    // All three pointers are checked before either write, so a failed call leaves both outputs
    // untouched.
    if (ours == nullptr || width == nullptr || height == nullptr) return D3DERR_INVALIDCALL;
    *width = ours->backBufferWidth();
    *height = ours->backBufferHeight();
    return D3D_OK;
}

}  // namespace quenlith::device
