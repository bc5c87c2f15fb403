// What tests and tools may look at inside the software device.
#pragma once

#include <d3d9.h>

#include <cstdint>
#include <vector>

namespace quenlith::device {

// The back buffer (ARGB, top row first) and depth buffer of one of our devices, with
// everything drawn so far in them.
const std::uint32_t* backBuffer(IDirect3DDevice9* device);
const float* depthBuffer(IDirect3DDevice9* device);

// The inspection plane of one of our devices, kept beside its back buffer once turned on
// (off by default): for each pixel, which draw last wrote its colour, as the draw's index
// among the frame's recorded calls (each clear rectangle, strip, mesh and glyph run is one,
// counted from 0 after each Present), or kNoDraw where a clear or nothing wrote it last. A
// blended draw writes; a pixel whose depth test fails is not written. Turning it on makes the
// next Present draw its frame even when the frame repeats. With it off, pixels and drawing
// speed are as without it; with it on, pixels are the same and every triangle row goes
// through the pixel loop (slower).
void setDrawPlaneKept(IDirect3DDevice9* device, bool kept);
// The plane as the last drawing left it (a Present draws its frame): width x height, top
// row first. Null when off or not one of our devices.
const std::uint32_t* drawPlane(IDirect3DDevice9* device);
constexpr std::uint32_t kNoDraw = 0xFFFFFFFFu;

// Whether CreateDevice accepts hardware vertex processing (true unless a test says not).
void setHardwareVertexProcessingAvailable(bool available);
// The behaviour flags of every CreateDevice call since the last clear.
std::vector<DWORD> deviceCreationAttempts();
void clearDeviceCreationAttempts();
// How many threads devices created from now on rasterise with (the calling one included);
// 0 restores the default (QUENLITH_DEVICE_THREADS, else the machine's cores, at most 16).
void setDeviceThreads(int threads);

// Whether Present may keep the last frame's pixels when a frame repeats the last one's work
// exactly (default true). Benchmarks of drawing turn it off, since they repeat one frame.
void setRepeatedFramesKept(bool kept);

// Devices not yet destroyed.
int liveDevices();

// How many Presents, over all devices, had a frame drawn rather than kept.
int framesDrawnAtPresent();

}  // namespace quenlith::device
