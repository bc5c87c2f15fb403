// Sphere and box meshes: counts, layout, winding and the failures.
#include <d3dx9.h>
#include <gtest/gtest.h>

#include <cmath>

#include "support/headless_device.h"
#include "support/recording_device.h"

namespace quenlith::test {
namespace {

// Checks the sphere and box builders through the mesh interface: counts and vertex format, refused
// arguments, the vertices and indices read under a lock, and the separation of equal meshes once
// one is written. Building needs a live platform device, so each test makes its own and releases
// its meshes before that device goes. expectOutwardClockwise does the geometric checks for both
// shapes and relies on their being centred on the origin.
TEST(Meshes, sphere_and_box_have_the_helper_library_counts) {
    HeadlessDevice device;
    struct Case {
        UINT slices, stacks;
        DWORD vertices, faces;
    };
    // A sphere has a vertex at each pole and slices * (stacks - 1) between them, and 2 * slices *
    // (stacks - 1) faces: for 3 slices and 5 stacks, 3 * 4 + 2 = 14 vertices and 2 * 3 * 4 = 24
    // faces.
    for (const Case& c : {Case{10, 10, 92, 180}, Case{2, 2, 4, 4}, Case{3, 5, 14, 24}}) {
        ID3DXMesh* mesh = nullptr;
        ASSERT_EQ(D3DXCreateSphere(device.get(), 30.0f, c.slices, c.stacks, &mesh, nullptr),
                  D3D_OK);
        EXPECT_EQ(mesh->GetNumVertices(), c.vertices);
        EXPECT_EQ(mesh->GetNumFaces(), c.faces);
        EXPECT_EQ(mesh->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
        mesh->Release();
    }
    ID3DXMesh* box = nullptr;
    ASSERT_EQ(D3DXCreateBox(device.get(), 60, 20, 60, &box, nullptr), D3D_OK);
    // Four vertices for each of the six sides, not eight shared corners, since a corner needs a
    // different normal on each side it belongs to.
    EXPECT_EQ(box->GetNumVertices(), 24u);
    EXPECT_EQ(box->GetNumFaces(), 12u);
    box->Release();
}

TEST(Meshes, invalid_requests_fail_and_hand_out_nothing) {
    HeadlessDevice device;
    struct Case {
        const char* what;
        bool sphere;
        IDirect3DDevice9* device;
        // The radius is a for a sphere, which ignores b and c; for a box they are width, height
        // and depth.
        float a, b, c;
        UINT slices, stacks;
        // False passes a null output pointer instead of &mesh.
        bool out;
    };
    const Case cases[] = {
        {"sphere without device", true, nullptr, 1, 0, 0, 10, 10, true},
        {"negative radius", true, device.get(), -0.1f, 0, 0, 10, 10, true},
        {"one slice", true, device.get(), 1, 0, 0, 1, 10, true},
        {"one stack", true, device.get(), 1, 0, 0, 10, 1, true},
        {"sphere without output", true, device.get(), 1, 0, 0, 10, 10, false},
        {"box without device", false, nullptr, 1, 1, 1, 0, 0, true},
        {"negative width", false, device.get(), -1, 1, 1, 0, 0, true},
        {"negative height", false, device.get(), 1, -1, 1, 0, 0, true},
        {"negative depth", false, device.get(), 1, 1, -1, 0, 0, true},
        {"box without output", false, device.get(), 1, 1, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        ID3DXMesh* mesh = nullptr;
        const HRESULT result =
            c.sphere ? D3DXCreateSphere(c.device, c.a, c.slices, c.stacks, c.out ? &mesh : nullptr,
                                        nullptr)
                     : D3DXCreateBox(c.device, c.a, c.b, c.c, c.out ? &mesh : nullptr, nullptr);
        EXPECT_EQ(result, D3DERR_INVALIDCALL) << c.what;
        EXPECT_EQ(mesh, nullptr) << c.what;
    }
    ID3DXMesh* flat = nullptr;
    // Only a negative radius is refused. Two slices and two stacks are also the least accepted, as
    // the table above has one of either failing.
    EXPECT_EQ(D3DXCreateSphere(device.get(), 0.0f, 2, 2, &flat, nullptr), D3D_OK)
        << "radius 0 is a mesh";
    if (flat != nullptr) flat->Release();
}

// Matches D3DFVF_XYZ | D3DFVF_NORMAL, position then normal in 24 bytes; the locked vertex buffer
// is read through this type, so the order and size must stay as they are.
struct Vertex {
    float px, py, pz, nx, ny, nz;
};

// Every face, seen from outside, runs clockwise: in a left-handed frame that is when
// (b - a) x (c - a) points away from the centre.
void expectOutwardClockwise(ID3DXMesh* mesh, float ex, float ey, float ez) {
    Vertex* v = nullptr;
    // The meshes are created with 16-bit indices, three to a face.
    std::uint16_t* index = nullptr;
    ASSERT_EQ(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v)), D3D_OK);
    ASSERT_EQ(mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&index)), D3D_OK);
    for (DWORD f = 0; f < mesh->GetNumFaces(); ++f) {
        const Vertex& a = v[index[3 * f]];
        const Vertex& b = v[index[3 * f + 1]];
        const Vertex& c = v[index[3 * f + 2]];
        const float ux = b.px - a.px, uy = b.py - a.py, uz = b.pz - a.pz;
        const float wx = c.px - a.px, wy = c.py - a.py, wz = c.pz - a.pz;
        const float nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        // The sum of the corners is three times the face's centre. Only the sign of the dot
        // product below matters, so it is not divided; it points outward because the mesh
        // surrounds the origin.
        const float cx = a.px + b.px + c.px, cy = a.py + b.py + c.py, cz = a.pz + b.pz + c.pz;
        EXPECT_GT(nx * cx + ny * cy + nz * cz, 0.0f) << "face " << f;
    }
    for (DWORD i = 0; i < mesh->GetNumVertices(); ++i) {
        // ex, ey and ez are half extents: a box of 60 by 20 by 40 must stay within 30, 10 and 20
        // of the origin.
        EXPECT_LE(std::fabs(v[i].px), ex + 1e-4f);
        EXPECT_LE(std::fabs(v[i].py), ey + 1e-4f);
        EXPECT_LE(std::fabs(v[i].pz), ez + 1e-4f);
        EXPECT_NEAR(v[i].nx * v[i].nx + v[i].ny * v[i].ny + v[i].nz * v[i].nz, 1.0f, 1e-5f);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
}

TEST(Meshes, faces_are_clockwise_from_outside_and_centred) {
    HeadlessDevice device;
    ID3DXMesh* sphere = nullptr;
    ASSERT_EQ(D3DXCreateSphere(device.get(), 30.0f, 10, 10, &sphere, nullptr), D3D_OK);
    expectOutwardClockwise(sphere, 30, 30, 30);
    Vertex* v = nullptr;
    sphere->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    EXPECT_FLOAT_EQ(v[0].pz, 30.0f) << "first vertex: the +z pole";
    // Index 91 is the last of the 92 vertices that 10 slices and 10 stacks give.
    EXPECT_FLOAT_EQ(v[91].pz, -30.0f) << "last vertex: the -z pole";
    sphere->UnlockVertexBuffer();
    sphere->Release();

    ID3DXMesh* box = nullptr;
    ASSERT_EQ(D3DXCreateBox(device.get(), 60, 20, 40, &box, nullptr), D3D_OK);
    expectOutwardClockwise(box, 30, 10, 20);
    box->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
    EXPECT_EQ(v[0].px, -30.0f);
    EXPECT_EQ(v[0].py, -10.0f);
    EXPECT_EQ(v[0].pz, -20.0f);
    EXPECT_EQ(v[0].nx, -1.0f) << "the first face is the -x face";
    box->UnlockVertexBuffer();
    box->Release();
}

TEST(Meshes, equal_meshes_share_geometry_until_one_is_locked) {
    HeadlessDevice device;
    ID3DXMesh* a = nullptr;
    ID3DXMesh* b = nullptr;
    D3DXCreateBox(device.get(), 10, 20, 30, &a, nullptr);
    D3DXCreateBox(device.get(), 10, 20, 30, &b, nullptr);
    float* va = nullptr;
    float* vb = nullptr;
    // a is written before b is locked, so if they still shared storage, b's lock would show the
    // 999.
    a->LockVertexBuffer(0, reinterpret_cast<void**>(&va));
    va[0] = 999.0f;
    a->UnlockVertexBuffer();
    b->LockVertexBuffer(0, reinterpret_cast<void**>(&vb));
    // The first vertex's x is half the width of 10, on the negative side.
    EXPECT_EQ(vb[0], -5.0f) << "writing one mesh's vertices leaves the other's alone";
    // Both meshes are still held, so equal addresses would mean one buffer serving both.
    EXPECT_NE(va, vb);
    b->UnlockVertexBuffer();
    a->Release();
    b->Release();
}

// The shape table hands out geometry that a mesh locked while it was its only holder: the
// lock must have given that mesh a copy, or the next box starts out changed.
TEST(Meshes, a_locked_sole_mesh_leaves_the_next_equal_mesh_untouched) {
    HeadlessDevice device;
    ID3DXMesh* first = nullptr;
    ASSERT_EQ(D3DXCreateBox(device.get(), 10, 10, 10, &first, nullptr), D3D_OK);
    float* vertices = nullptr;
    first->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    vertices[0] += 1000.0f;
    first->UnlockVertexBuffer();
    ID3DXMesh* second = nullptr;
    // Made while the first mesh is still alive with its x moved from -5 to 995, so a shared buffer
    // would show here.
    ASSERT_EQ(D3DXCreateBox(device.get(), 10, 10, 10, &second, nullptr), D3D_OK);
    second->LockVertexBuffer(0, reinterpret_cast<void**>(&vertices));
    EXPECT_EQ(vertices[0], -5.0f);
    second->UnlockVertexBuffer();
    first->Release();
    second->Release();
}

// The helper library needs this platform's device; any other is refused, not misused.
TEST(Meshes, helpers_refuse_a_device_that_is_not_ours) {
    RecordingDevice foreign;
    ID3DXMesh* mesh = nullptr;
    // The other arguments are valid ones, so the device is the only ground for refusal, here and
    // in the calls below.
    EXPECT_EQ(D3DXCreateSphere(&foreign, 10, 10, 10, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateBox(&foreign, 1, 1, 1, &mesh, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(mesh, nullptr);
    ID3DXFont* font = nullptr;
    EXPECT_EQ(
        D3DXCreateFontA(&foreign, 60, 30, 1000, 1, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                        ANTIALIASED_QUALITY, FIXED_PITCH | FF_DONTCARE, "Gothic", &font),
        D3DERR_INVALIDCALL);
    EXPECT_EQ(font, nullptr);
}

}  // namespace
}  // namespace quenlith::test
