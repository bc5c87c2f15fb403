// A device that draws nothing and records the name of every call made on it (a render state
// by its name: SetRenderState(LIGHTING,1)).
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

namespace quenlith::test {

class RecordingDevice final : public IDirect3DDevice9 {
public:
    std::vector<std::string> calls;
    std::vector<D3DMATRIX> views, projections, worlds;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> renderStates;
    std::vector<D3DLIGHT9> lights;
    std::vector<D3DMATERIAL9> materials;

    ULONG AddRef() override { return log("AddRef"), 2; }
    ULONG Release() override { return log("Release"), 1; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
        return log("Clear");
    }
    HRESULT BeginScene() override { return log("BeginScene"); }
    HRESULT EndScene() override { return log("EndScene"); }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        return log("Present");
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override {
        (state == D3DTS_VIEW         ? views
         : state == D3DTS_PROJECTION ? projections
                                     : worlds)
            .push_back(*m);
        return log(state == D3DTS_VIEW         ? "SetTransform(VIEW)"
                   : state == D3DTS_PROJECTION ? "SetTransform(PROJECTION)"
                                               : "SetTransform(WORLD)");
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return log("GetTransform"); }
    HRESULT SetLight(DWORD, const D3DLIGHT9* light) override {
        lights.push_back(*light);
        return log("SetLight");
    }
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return log("GetLight"); }
    HRESULT LightEnable(DWORD, BOOL) override { return log("LightEnable"); }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return log("GetLightEnable"); }
    HRESULT SetMaterial(const D3DMATERIAL9* m) override {
        materials.push_back(*m);
        return log("SetMaterial");
    }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return log("GetMaterial"); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        renderStates.emplace_back(state, value);
        return log("SetRenderState(" + renderStateName(state) + "," + std::to_string(value) + ")");
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return log("GetRenderState"); }
    HRESULT SetFVF(DWORD fvf) override { return log("SetFVF(" + std::to_string(fvf) + ")"); }
    HRESULT GetFVF(DWORD*) override { return log("GetFVF"); }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void*, UINT stride) override {
        return log("DrawPrimitiveUP(" + std::to_string(type) + "," + std::to_string(count) + "," +
                   std::to_string(stride) + ")");
    }
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return log("GetDeviceCaps"); }

    // D3DRS_LIGHTING is "LIGHTING"; a state d3d9.h does not name is its number.
    static std::string renderStateName(D3DRENDERSTATETYPE state) {
        switch (state) {
#define QUENLITH_NAMED(name) \
    case D3DRS_##name:       \
        return #name;
            QUENLITH_NAMED(ZENABLE)
            QUENLITH_NAMED(FILLMODE)
            QUENLITH_NAMED(SHADEMODE)
            QUENLITH_NAMED(ZWRITEENABLE)
            QUENLITH_NAMED(ALPHATESTENABLE)
            QUENLITH_NAMED(SRCBLEND)
            QUENLITH_NAMED(DESTBLEND)
            QUENLITH_NAMED(CULLMODE)
            QUENLITH_NAMED(ZFUNC)
            QUENLITH_NAMED(ALPHAREF)
            QUENLITH_NAMED(ALPHAFUNC)
            QUENLITH_NAMED(DITHERENABLE)
            QUENLITH_NAMED(ALPHABLENDENABLE)
            QUENLITH_NAMED(FOGENABLE)
            QUENLITH_NAMED(SPECULARENABLE)
            QUENLITH_NAMED(STENCILENABLE)
            QUENLITH_NAMED(CLIPPING)
            QUENLITH_NAMED(LIGHTING)
            QUENLITH_NAMED(AMBIENT)
            QUENLITH_NAMED(COLORVERTEX)
            QUENLITH_NAMED(LOCALVIEWER)
            QUENLITH_NAMED(NORMALIZENORMALS)
            QUENLITH_NAMED(DIFFUSEMATERIALSOURCE)
            QUENLITH_NAMED(SPECULARMATERIALSOURCE)
            QUENLITH_NAMED(AMBIENTMATERIALSOURCE)
            QUENLITH_NAMED(EMISSIVEMATERIALSOURCE)
            QUENLITH_NAMED(COLORWRITEENABLE)
            QUENLITH_NAMED(BLENDOP)
#undef QUENLITH_NAMED
            default:
                return std::to_string(state);
        }
    }

private:
    HRESULT log(const std::string& call) {
        calls.push_back(call);
        return D3D_OK;
    }
};

}  // namespace quenlith::test
