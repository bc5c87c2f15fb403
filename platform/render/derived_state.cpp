// Render state -> who reads it. A slot not named here is stored (SetRenderState keeps all
// 256, GetRenderState reads them back, the repeat-frame rule compares them) but not drawn.
//
//   CULLMODE                         raster::Options::cull (prepareTriangle): NONE, CW, else CCW
//   ZENABLE, ZWRITEENABLE, ZFUNC     raster::Options depth test, write and compare (triangles
//                                    and masks alike); an unknown ZFUNC is LESSEQUAL; with
//                                    ZENABLE off a strip's z is not clipped (stripTriangles)
//   ALPHABLENDENABLE                 raster::Options::blend
//   SRCBLEND, DESTBLEND              raster::Options source and destination factors; an
//                                    unknown factor is ONE (source) or ZERO (destination)
//   SHADEMODE                        raster::Options::flat (FLAT; anything else is Gouraud)
//   LIGHTING                         the vertex pipeline (meshes): off gives white vertices
//   SPECULARENABLE, LOCALVIEWER      the vertex pipeline's highlight, and its eye direction
//   AMBIENT                          the vertex pipeline's global ambient colour
//   (strips are pre-transformed and coloured: no light reaches them)
//
//   stored, not drawn: FILLMODE (always solid), ALPHATESTENABLE, ALPHAREF, ALPHAFUNC,
//   DITHERENABLE, FOGENABLE, STENCILENABLE, CLIPPING (always clipped), COLORVERTEX and the
//   four *MATERIALSOURCE (the material is the only source: mesh vertices have no colour),
//   NORMALIZENORMALS (never renormalised), COLORWRITEENABLE (all four channels), BLENDOP
//   (always ADD), and every other slot.
//
// Adding a meaning: a default in record::setDefaultState, a line in this table, and the
// reading below (a raster option, or a field of DerivedState the vertex pipeline uses).
#include "render/derived_state.h"

namespace quenlith::render {
namespace {

raster::Cull cull(DWORD value) {
    switch (value) {
        case D3DCULL_NONE:
            return raster::Cull::None;
        case D3DCULL_CW:
            return raster::Cull::Clockwise;
        default:
            return raster::Cull::CounterClockwise;
    }
}

raster::DepthFunc depthFunc(DWORD value) {
    switch (value) {
        case D3DCMP_NEVER:
            return raster::DepthFunc::Never;
        case D3DCMP_LESS:
            return raster::DepthFunc::Less;
        case D3DCMP_EQUAL:
            return raster::DepthFunc::Equal;
        case D3DCMP_GREATER:
            return raster::DepthFunc::Greater;
        case D3DCMP_NOTEQUAL:
            return raster::DepthFunc::NotEqual;
        case D3DCMP_GREATEREQUAL:
            return raster::DepthFunc::GreaterEqual;
        case D3DCMP_ALWAYS:
            return raster::DepthFunc::Always;
        default:
            return raster::DepthFunc::LessEqual;
    }
}

raster::Factor blendFactor(DWORD value, raster::Factor fallback) {
    switch (value) {
        case D3DBLEND_ZERO:
            return raster::Factor::Zero;
        case D3DBLEND_ONE:
            return raster::Factor::One;
        case D3DBLEND_SRCCOLOR:
            return raster::Factor::SrcColor;
        case D3DBLEND_INVSRCCOLOR:
            return raster::Factor::InvSrcColor;
        case D3DBLEND_SRCALPHA:
            return raster::Factor::SrcAlpha;
        case D3DBLEND_INVSRCALPHA:
            return raster::Factor::InvSrcAlpha;
        default:
            return fallback;
    }
}

}  // namespace

DerivedState deriveState(const record::DeviceState& state) {
    const DWORD* rs = state.renderStates;
    DerivedState d = {};
    d.raster.cull = cull(rs[D3DRS_CULLMODE]);
    d.raster.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    d.raster.depthWrite = rs[D3DRS_ZWRITEENABLE] != FALSE;
    d.raster.depthFunc = depthFunc(rs[D3DRS_ZFUNC]);
    d.raster.blend = rs[D3DRS_ALPHABLENDENABLE] != FALSE;
    d.raster.source = blendFactor(rs[D3DRS_SRCBLEND], raster::Factor::One);
    d.raster.destination = blendFactor(rs[D3DRS_DESTBLEND], raster::Factor::Zero);
    d.raster.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    d.lighting = rs[D3DRS_LIGHTING] != FALSE;
    d.specular = rs[D3DRS_SPECULARENABLE] != FALSE;
    d.localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
    d.ambient = rs[D3DRS_AMBIENT];
    return d;
}

}  // namespace quenlith::render
