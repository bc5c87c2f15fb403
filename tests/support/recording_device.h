// A device that draws nothing and records the name of every call made on it.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

namespace quenlith::test {

// A render state as its name is spelt after D3DRS_, for a log that reads as the code does;
// its number when it has no name here.
inline std::string renderStateName(D3DRENDERSTATETYPE state) {
    struct Name {
        D3DRENDERSTATETYPE state;
        const char* name;
    };
    static const Name kNames[] = {
        {D3DRS_ZENABLE, "ZENABLE"},
        {D3DRS_FILLMODE, "FILLMODE"},
        {D3DRS_SHADEMODE, "SHADEMODE"},
        {D3DRS_ZWRITEENABLE, "ZWRITEENABLE"},
        {D3DRS_ALPHATESTENABLE, "ALPHATESTENABLE"},
        {D3DRS_SRCBLEND, "SRCBLEND"},
        {D3DRS_DESTBLEND, "DESTBLEND"},
        {D3DRS_CULLMODE, "CULLMODE"},
        {D3DRS_ZFUNC, "ZFUNC"},
        {D3DRS_ALPHAREF, "ALPHAREF"},
        {D3DRS_ALPHAFUNC, "ALPHAFUNC"},
        {D3DRS_DITHERENABLE, "DITHERENABLE"},
        {D3DRS_ALPHABLENDENABLE, "ALPHABLENDENABLE"},
        {D3DRS_FOGENABLE, "FOGENABLE"},
        {D3DRS_SPECULARENABLE, "SPECULARENABLE"},
        {D3DRS_STENCILENABLE, "STENCILENABLE"},
        {D3DRS_CLIPPING, "CLIPPING"},
        {D3DRS_LIGHTING, "LIGHTING"},
        {D3DRS_AMBIENT, "AMBIENT"},
        {D3DRS_COLORVERTEX, "COLORVERTEX"},
        {D3DRS_LOCALVIEWER, "LOCALVIEWER"},
        {D3DRS_NORMALIZENORMALS, "NORMALIZENORMALS"},
        {D3DRS_DIFFUSEMATERIALSOURCE, "DIFFUSEMATERIALSOURCE"},
        {D3DRS_SPECULARMATERIALSOURCE, "SPECULARMATERIALSOURCE"},
        {D3DRS_AMBIENTMATERIALSOURCE, "AMBIENTMATERIALSOURCE"},
        {D3DRS_EMISSIVEMATERIALSOURCE, "EMISSIVEMATERIALSOURCE"},
        {D3DRS_COLORWRITEENABLE, "COLORWRITEENABLE"},
        {D3DRS_BLENDOP, "BLENDOP"},
    };
    // A linear search is enough for a short test table; a state not listed falls through to its
    // decimal number.
    for (const Name& n : kNames)
        if (n.state == state) return n.name;
    return std::to_string(state);
}

// Every override goes through log() and reports success, so code under test never meets a failing
// device. Setters that take a structure also keep a copy, one per call and in call order, so a
// test can look up the values behind a logged name.
class RecordingDevice final : public IDirect3DDevice9 {
public:
    // Tests may append to this too, as a fake mesh does, to place other events among the device's
    // calls.
    std::vector<std::string> calls;
    std::vector<D3DMATRIX> views, projections, worlds;
    // The same states as in the log, but as raw values in call order; a state set twice appears
    // twice.
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> renderStates;
    std::vector<D3DLIGHT9> lights;
    std::vector<D3DMATERIAL9> materials;

    // The counts are fixed and nothing is deleted on Release, so the device can live on a test's
    // stack. The comma operator logs first and then yields the count.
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
    // Any state other than VIEW or PROJECTION is filed and logged as WORLD, a texture transform
    // included. The matrix is copied, so the pointer must not be null, but the caller's matrix may
    // change afterwards.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override {
        (state == D3DTS_VIEW         ? views
         : state == D3DTS_PROJECTION ? projections
                                     : worlds)
            .push_back(*m);
        return log(state == D3DTS_VIEW         ? "SetTransform(VIEW)"
                   : state == D3DTS_PROJECTION ? "SetTransform(PROJECTION)"
                                               : "SetTransform(WORLD)");
    }
    // Like the other getters, this writes nothing through its pointer: the caller's variable keeps
    // the value it had, despite the D3D_OK.
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return log("GetTransform"); }
    HRESULT SetLight(DWORD, const D3DLIGHT9* light) override {
        // The light's index is not kept, so entries are told apart by call order alone.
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
        // LIGHTING set to TRUE is logged as SetRenderState(LIGHTING,1). Expected lists compare
        // this text exactly, so changing its spelling or spacing breaks them.
        return log("SetRenderState(" + renderStateName(state) + "," + std::to_string(value) + ")");
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return log("GetRenderState"); }
    HRESULT SetFVF(DWORD fvf) override { return log("SetFVF(" + std::to_string(fvf) + ")"); }
    HRESULT GetFVF(DWORD*) override { return log("GetFVF"); }
    // The vertices are not kept, only the type as its enum number, the triangle or other primitive
    // count, and the stride.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void*, UINT stride) override {
        return log("DrawPrimitiveUP(" + std::to_string(type) + "," + std::to_string(count) + "," +
                   std::to_string(stride) + ")");
    }

private:
    // Returns D3D_OK so that an override can log and answer in one statement.
    HRESULT log(const std::string& call) {
        calls.push_back(call);
        return D3D_OK;
    }
};

}  // namespace quenlith::test
