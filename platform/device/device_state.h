// Everything the device keeps between calls, indexed by the runtime's own enums.
#pragma once

#include <d3d9.h>

#include "device/rasterizer.h"

namespace quenlith::device {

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

// The runtime's defaults; depth testing is on only with a depth buffer.
void setDefaultState(DeviceState& state, bool hasDepthBuffer);

// The render states as the rasterizer takes them.
raster::Options rasterOptions(const DeviceState& state);

}  // namespace quenlith::device
