// What the renderer makes of a recorded state's render states. The frame holds the states in
// the API's words; this is the one place they get a meaning (the table at the top of
// derived_state.cpp says which of the 256 slots mean anything, and to whom).
#pragma once

#include <d3d9.h>

#include "raster/rasterizer.h"
#include "record/device_state.h"

namespace quenlith::render {

// Worked out once per recorded state, and read by every draw and mask made with it.
struct DerivedState {
    raster::Options raster;  // cull, depth test and write, blend, shade mode
    // The lighting switches; the lights, material and transforms are read as recorded.
    bool lighting;
    bool specular;
    bool localViewer;
    D3DCOLOR ambient;
};

DerivedState deriveState(const record::DeviceState& state);

}  // namespace quenlith::render
