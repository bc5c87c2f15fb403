// The only calls the helper library makes beyond IDirect3DDevice9: a mesh draw that records
// the mesh's geometry itself, the font's coverage masks, and the back buffer's size. Each
// fails with D3DERR_INVALIDCALL when given a device that is not this platform's.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <memory>

#include "record/mesh_geometry.h"

namespace quenlith::device {

// Draws the geometry (an indexed triangle list, 16-bit indices) with the device's current
// state, as DrawSubset does; the format becomes XYZ | NORMAL. The geometry is kept until the
// frame is drawn; the very same geometry again is the same contents as last frame's.
// Taken as the library holds it: a draw that repeats the last frame's copies no pointer (no
// count changed each way, atomically, ten thousand times a frame at rest).
HRESULT recordMesh(IDirect3DDevice9* device, const std::shared_ptr<record::MeshGeometry>& geometry);

// Blends argb through an 8-bit mask (pitch bytes a row) whose top-left pixel lands at (x, y),
// clipped to clip, at depth 0 with the current depth states: pixels of non-zero coverage
// that pass write depth 0.
HRESULT recordCoverage(IDirect3DDevice9* device, int x, int y, const std::uint8_t* mask, int width,
                       int height, int pitch, D3DCOLOR argb, const RECT& clip);

HRESULT backBufferSize(IDirect3DDevice9* device, int* width, int* height);

}  // namespace quenlith::device
