// What a new device holds before the program sets anything: the program relies on these.
#include <gtest/gtest.h>

#include <cstring>

#include "support/headless_device.h"

namespace quenlith::test {
namespace {

// Reads back a fresh device before anything is set: render states against a table, then the
// transforms, material, light and vertex format. A second device, made without a depth buffer,
// shows the one default here that depends on how the device was created. Output variables are
// mostly filled beforehand with values that cannot pass, so a getter that reports success without
// writing is caught.
TEST(DeviceState, a_new_device_reads_back_the_runtime_defaults) {
    struct Case {
        // Used only in failure messages, to tell which state was wrong.
        const char* name;
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    const Case cases[] = {
        {"ZENABLE with a depth buffer", D3DRS_ZENABLE, D3DZB_TRUE},
        {"FILLMODE", D3DRS_FILLMODE, D3DFILL_SOLID},
        {"SHADEMODE", D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {"ZWRITEENABLE", D3DRS_ZWRITEENABLE, TRUE},
        {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE, FALSE},
        {"SRCBLEND", D3DRS_SRCBLEND, D3DBLEND_ONE},
        {"DESTBLEND", D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {"CULLMODE", D3DRS_CULLMODE, D3DCULL_CCW},
        {"ZFUNC", D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {"ALPHAREF", D3DRS_ALPHAREF, 0},
        {"ALPHAFUNC", D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {"DITHERENABLE", D3DRS_DITHERENABLE, FALSE},
        {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE, FALSE},
        {"FOGENABLE", D3DRS_FOGENABLE, FALSE},
        {"SPECULARENABLE", D3DRS_SPECULARENABLE, FALSE},
        {"STENCILENABLE", D3DRS_STENCILENABLE, FALSE},
        {"CLIPPING", D3DRS_CLIPPING, TRUE},
        {"LIGHTING", D3DRS_LIGHTING, TRUE},
        {"AMBIENT", D3DRS_AMBIENT, 0},
        {"COLORVERTEX", D3DRS_COLORVERTEX, TRUE},
        {"LOCALVIEWER", D3DRS_LOCALVIEWER, TRUE},
        {"NORMALIZENORMALS", D3DRS_NORMALIZENORMALS, FALSE},
        {"DIFFUSEMATERIALSOURCE", D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {"SPECULARMATERIALSOURCE", D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
        {"AMBIENTMATERIALSOURCE", D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
        {"EMISSIVEMATERIALSOURCE", D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
        {"COLORWRITEENABLE", D3DRS_COLORWRITEENABLE, 0x0000000F},
        {"BLENDOP", D3DRS_BLENDOP, D3DBLENDOP_ADD},
    };
    HeadlessDevice device;
    for (const Case& c : cases) {
        // Many defaults are 0, so starting from 0 would hide a getter that writes nothing.
        DWORD value = 0xDEADBEEF;
        ASSERT_EQ(device->GetRenderState(c.state, &value), D3D_OK) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }

    // 64 by 64 with no depth buffer; ZENABLE must then start as D3DZB_FALSE, where the table above
    // expects D3DZB_TRUE.
    HeadlessDevice withoutDepth(64, 64, false);
    DWORD zenable = 0xDEADBEEF;
    withoutDepth->GetRenderState(D3DRS_ZENABLE, &zenable);
    EXPECT_EQ(zenable, static_cast<DWORD>(D3DZB_FALSE)) << "no depth buffer, no depth test";

    D3DMATRIX identity = {};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        D3DMATRIX m;
        ASSERT_EQ(device->GetTransform(t, &m), D3D_OK);
        // The matrix is sixteen floats without padding, so comparing bytes is exact; even a -0.0
        // in place of 0.0 would fail.
        EXPECT_EQ(std::memcmp(&m, &identity, sizeof(m)), 0)
            << "transform " << t << " starts as identity";
    }
    D3DMATERIAL9 material;
    // Every byte is set first, so the zeros compared below can only come from GetMaterial.
    std::memset(&material, 0xFF, sizeof(material));
    ASSERT_EQ(device->GetMaterial(&material), D3D_OK);
    const D3DMATERIAL9 black = {};
    EXPECT_EQ(std::memcmp(&material, &black, sizeof(material)), 0)
        << "the material starts all zero";
    BOOL enabled = TRUE;
    // A light index that was never set is an error, not a light that is off, so the call must fail
    // rather than answer FALSE.
    EXPECT_EQ(device->GetLightEnable(0, &enabled), D3DERR_INVALIDCALL)
        << "no light is set, so none is on";
    DWORD fvf = 0xDEADBEEF;
    ASSERT_EQ(device->GetFVF(&fvf), D3D_OK);
    // 0 means no vertex format has been chosen: a program must call SetFVF before it draws its own
    // vertices.
    EXPECT_EQ(fvf, 0u);
}

}  // namespace
}  // namespace quenlith::test
