/*
 * Builds a device's starting state and compares two states by their raw bytes past the leading
 * world matrix, which relies on the struct having no padding.
 */
#include "record/device_state.h"

#include <cstring>

namespace quenlith::record {
namespace {

D3DMATRIX identity() {
    D3DMATRIX m = {};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

}  // namespace

void setDefaultState(DeviceState& s, bool hasDepthBuffer) {
    // Must come before the assignments: it leaves every light unset and disabled, and each render
    // state not named below at 0.
    std::memset(&s, 0, sizeof(s));
    s.world = s.view = s.projection = identity();
    DWORD* rs = s.renderStates;
    rs[D3DRS_ZENABLE] = hasDepthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = TRUE;
    rs[D3DRS_ALPHATESTENABLE] = FALSE;
    // With D3DBLENDOP_ADD below, source times one plus target times zero: turning on blending
    // alone still writes the source colour.
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_DITHERENABLE] = FALSE;
    rs[D3DRS_ALPHABLENDENABLE] = FALSE;
    rs[D3DRS_FOGENABLE] = FALSE;
    rs[D3DRS_SPECULARENABLE] = FALSE;
    rs[D3DRS_STENCILENABLE] = FALSE;
    rs[D3DRS_CLIPPING] = TRUE;
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_AMBIENT] = 0;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_LOCALVIEWER] = TRUE;
    rs[D3DRS_NORMALIZENORMALS] = FALSE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    rs[D3DRS_COLORWRITEENABLE] = 0x0000000F;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
}

bool sameButWorld(const DeviceState& a, const DeviceState& b) {
    // Skips the first 64 bytes, sixteen floats. Compared as bytes, 0.0f and -0.0f differ, so
    // equal-valued states may be stored twice, but differing ones are never shared.
    const std::size_t rest = sizeof(D3DMATRIX);
    return std::memcmp(reinterpret_cast<const char*>(&a) + rest,
                       reinterpret_cast<const char*>(&b) + rest, sizeof(DeviceState) - rest) == 0;
}

}  // namespace quenlith::record
