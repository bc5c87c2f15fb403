// What the device's own pipeline makes of one mesh, asked without drawing it: each piece's
// fate, and the pixel centres the drawn ones cover, which must be the very pixels a draw of
// the mesh writes on a cleared target.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "device/inspect.h"
#include "support/headless_device.h"

namespace quenlith::test {
namespace {

struct Placed {
    const char* what;
    float x, y, z;  // where the box's centre stands
    float w, h, d;  // its sizes
    bool inView;    // some piece covers a pixel centre
    bool behind;    // some piece lies nearer than the near plane or behind the eye
    bool outside;   // some piece lies beyond a side of the view
    bool culled;    // some piece is turned away
    bool lost;      // some piece is lost for its size
};

const Placed kPlaced[] = {
    {"before the eye", 0, 0, 0, 60, 40, 30, true, false, false, true, false},
    {"across the left edge", -90, 0, 0, 60, 40, 30, true, false, false, true, false},
    {"through the near plane", 0, 25, -240, 60, 40, 30, true, true, false, true, false},
    {"behind the eye", 0, 0, -400, 60, 40, 30, false, true, false, false, false},
    {"far beside the view", 3000, 0, 0, 60, 40, 30, false, false, true, false, false},
    {"around the eye", 0, 0, -250, 60, 60, 60, false, true, false, true, false},
    {"a flat floor too deep for the floats", 12, -20, 0, 53, 0, 4.2e9f, false, true, true, false,
     true},
};

D3DXMATRIX translation(const Placed& p) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, p.x, p.y, p.z);
    return m;
}

// The view and projection the program uses, the eye 250 before the origin.
void setView(IDirect3DDevice9* device) {
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, -250), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 6.0f, 4.0f / 3.0f, 1.0f, 1000.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

device::MeshFate fateOf(IDirect3DDevice9* device, ID3DXMesh* mesh, const D3DXMATRIX& world) {
    void* vertices = nullptr;
    void* indices = nullptr;
    device::MeshFate fate;
    EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices), D3D_OK);
    EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices), D3D_OK);
    EXPECT_TRUE(device::meshFate(device, world, vertices, mesh->GetNumVertices(),
                                 static_cast<const std::uint16_t*>(indices), mesh->GetNumFaces(),
                                 &fate));
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return fate;
}

TEST(MeshFate, names_what_became_of_each_piece_and_covers_exactly_the_pixels_a_draw_writes) {
    for (const Placed& p : kPlaced) {
        HeadlessDevice device;
        device::setDrawPlaneKept(device.get(), true);
        ID3DXMesh* box = nullptr;
        ASSERT_EQ(D3DXCreateBox(device.get(), p.w, p.h, p.d, &box, nullptr), D3D_OK);
        const D3DXMATRIX world = translation(p);
        drawFrame(device.get(), [&] {
            setView(device.get());
            device->SetTransform(D3DTS_WORLD, &world);
            box->DrawSubset(0);
        });
        const device::MeshFate fate = fateOf(device.get(), box, world);
        box->Release();
        EXPECT_EQ(!fate.covered.empty(), p.inView) << p.what;
        EXPECT_EQ(fate.behindEye > 0, p.behind) << p.what;
        EXPECT_EQ(fate.outsideView > 0, p.outside) << p.what;
        EXPECT_EQ(fate.culled > 0, p.culled) << p.what;
        EXPECT_EQ(fate.tooLarge > 0, p.lost) << p.what;

        // Draw 1 follows the clear: its pixels are the centres covered, each once.
        std::set<std::pair<int, int>> covered;
        std::size_t runs = 0;
        for (const device::CoveredRun& run : fate.covered)
            for (int x = run.first; x <= run.last; ++x, ++runs) covered.insert({x, run.y});
        EXPECT_EQ(covered.size(), runs) << p.what << ": a centre covered twice";
        std::set<std::pair<int, int>> drawn;
        const std::uint32_t* plane = device::drawPlane(device.get());
        for (int y = 0; y < device.height(); ++y)
            for (int x = 0; x < device.width(); ++x)
                if (plane[y * device.width() + x] == 1) drawn.insert({x, y});
        EXPECT_EQ(covered, drawn) << p.what;
    }
}

TEST(MeshFate, takes_the_device_s_culling_and_is_empty_for_a_device_not_ours) {
    HeadlessDevice device;
    ID3DXMesh* box = nullptr;
    ASSERT_EQ(D3DXCreateBox(device.get(), 60, 40, 30, &box, nullptr), D3D_OK);
    setView(device.get());
    const D3DXMATRIX world = translation(kPlaced[0]);
    const device::MeshFate ccw = fateOf(device.get(), box, world);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const device::MeshFate none = fateOf(device.get(), box, world);
    EXPECT_GT(ccw.culled, 0u);
    EXPECT_EQ(none.culled, 0u);
    EXPECT_GT(none.covered.size(), ccw.covered.size());
    box->Release();

    device::MeshFate fate;
    fate.culled = 3;
    fate.covered.push_back({1, 2, 3});
    const std::uint16_t indices[3] = {0, 1, 2};
    const float vertices[18] = {};
    EXPECT_FALSE(device::meshFate(nullptr, world, vertices, 3, indices, 1, &fate));
    EXPECT_EQ(fate.culled, 0u);
    EXPECT_TRUE(fate.covered.empty());
}

}  // namespace
}  // namespace quenlith::test
