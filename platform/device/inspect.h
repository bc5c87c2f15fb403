// What tests and tools may set and look at inside the software device.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/covered_row.h"

namespace quenlith::device {

// How one of our devices works, fixed when it is created: each device carries its own.
struct Options {
    // The most threads it rasterises with, the calling one included; 0: QUENLITH_DEVICE_THREADS
    // (up to 64), else the machine's cores, at most 16.
    int threads = 0;
    // Whether a frame takes only as many of them as its expected cost calls for (one for a
    // frame one thread draws well within the refresh). Tests of the threads' bytes turn it
    // off, so that frames of any size are shared among all.
    bool threadsAsNeeded = true;
    // Whether Present may keep the last frame's pixels when a frame repeats the last one's
    // work exactly. Benchmarks of drawing turn it off, since they repeat one frame.
    bool repeatedFramesKept = true;
    // Whether CreateDevice accepts hardware vertex processing (a test refuses it to see the
    // program fall back to software).
    bool hardwareVertexProcessing = true;
    // Every pixel through the pixel loop and every mesh vertex and triangle one at a time,
    // none of the fast paths: the same bytes, slower. For bisecting a wrong pixel
    // (docs/ARCHITECTURE.md); also set by a QUENLITH_REFERENCE_PIXELS of 1.
    bool referenceOnly = false;
};

// An IDirect3D9 whose devices take these options (Direct3DCreate9's take the defaults).
IDirect3D9* createDirect3D(const Options& options);

// While one lives, Direct3DCreate9 hands out these options instead of the defaults: a
// headless run of the program, which makes its own device, carries its options so
// (entry::runProgramHeadless). Devices made before or after keep theirs.
class ProgramDeviceOptions {
public:
    explicit ProgramDeviceOptions(const Options& options);
    ~ProgramDeviceOptions();
    ProgramDeviceOptions(const ProgramDeviceOptions&) = delete;
    ProgramDeviceOptions& operator=(const ProgramDeviceOptions&) = delete;

private:
    Options previous_;
};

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
// Beside the plane, as the last drawing left it: for each pixel, the draw that gives it the
// colour its owner (the draw the plane names) gave it, or kNoDraw where none does: the draw
// whose colour the owner wrote again (never a clear), or a triangle drawn after the owner,
// which lost the depth test there by a hair (1/4096 of the depth range, as faces in one
// plane lose to each other by rounding), that would have written that colour too. An object
// all of whose pixels have such a draw may be taken out without changing the picture (the
// frame without it says). Null when the plane is.
const std::uint32_t* sameColourPlane(IDirect3DDevice9* device);
// Both planes handed over as the last drawing left them (empty when off), the device keeping
// none from now on, as after setDrawPlaneKept(device, false): for a reader that keeps what it
// reads, without a copy of each beside the device's.
struct InspectionPlanes {
    std::vector<std::uint32_t> draws, sameAs;
};
InspectionPlanes takeInspectionPlanes(IDirect3DDevice9* device);

// What one of our devices' own pipeline makes of a mesh drawn now with this world transform
// and its other states (view, projection, viewport, culling), drawing nothing: for a reader
// asking why a draw showed no pixel. `vertices` are the mesh's (position, then normal, three
// floats each), `indices` three a triangle. Triangles with an index past the vertices are
// skipped, as a draw skips them. Counts are of pieces: a triangle cut by a plane may leave
// several, each counted by what became of it.
struct ScreenPiece {
    std::int64_t x[3], y[3];  // the corners snapped to 1/256 pixel, wound clockwise on screen
    bool drawn;               // covers pixel centres of the target (else it lies off it)
};
using CoveredRun = raster::CoveredRow;  // the pixel centres [first, last] of row y
struct MeshFate {
    std::size_t outsideView = 0;  // cut away wholly beyond a side of the view
    std::size_t behindEye = 0;    // ... nearer than the near plane, or behind the eye
    // Lost for its size: a corner too far out to be placed, or a part within the view lost to
    // the floats' rounding (clipped in doubles, it would draw).
    std::size_t tooLarge = 0;
    std::size_t culled = 0;           // turned away by its winding on screen
    std::size_t noArea = 0;           // of no area once snapped
    std::vector<ScreenPiece> pieces;  // the rest, in drawing order
    // The centres the drawn pieces cover before any depth test, piece by piece, row by row.
    std::vector<CoveredRun> covered;
};
// Fills `fate` (its vectors' room kept, for a caller asking of many meshes); false, leaving it
// empty, when the device is not one of ours.
bool meshFate(IDirect3DDevice9* device, const D3DMATRIX& world, const void* vertices,
              std::size_t vertexCount, const std::uint16_t* indices, std::size_t triangleCount,
              MeshFate* fate);

// The behaviour flags of every CreateDevice call since the last clear.
std::vector<DWORD> deviceCreationAttempts();
void clearDeviceCreationAttempts();

// Devices not yet destroyed.
int liveDevices();

// How many Presents, over all devices, had a frame drawn rather than kept.
int framesDrawnAtPresent();

}  // namespace quenlith::device
