// Everything the device keeps between calls, indexed by the runtime's own enums.
#pragma once

#include <d3d9.h>

#include <cstddef>

#include "raster/rasterizer.h"

namespace quenlith::record {

constexpr int kMaxLights = 8;
constexpr int kRenderStateCount = 256;

struct DeviceState {
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    D3DLIGHT9 lights[kMaxLights];
    bool lightSet[kMaxLights];
    bool lightEnabled[kMaxLights];
    D3DMATERIAL9 material;
    DWORD renderStates[kRenderStateCount];
    DWORD fvf;
};
// Frames are compared, and meshes share states, by these bytes, so there must be no padding
// among them; the world transform comes first so that the rest can be compared without it.
static_assert(sizeof(DeviceState) == 3 * sizeof(D3DMATRIX) + kMaxLights * (sizeof(D3DLIGHT9) + 2 * sizeof(bool)) +
                                         sizeof(D3DMATERIAL9) + kRenderStateCount * sizeof(DWORD) + sizeof(DWORD),
              "DeviceState has padding");
static_assert(offsetof(DeviceState, world) == 0, "the world transform comes first");

// Whether two states agree in everything but the world transform.
bool sameButWorld(const DeviceState& a, const DeviceState& b);

// The runtime's defaults; depth testing is on only with a depth buffer.
void setDefaultState(DeviceState& state, bool hasDepthBuffer);

// The render states as the rasterizer takes them.
raster::Options rasterOptions(const DeviceState& state);

}  // namespace quenlith::record
