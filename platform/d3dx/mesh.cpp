// Sphere and box meshes: position + normal vertices, 16-bit indices, one subset (0), front
// faces clockwise as seen from outside. The mesh keeps its device alive, as the runtime's
// resources do, so releasing it after the device's last user is safe. Meshes made with the
// same shape and sizes share their geometry until one of them is locked (a stage of a
// million equal objects holds one copy); a lock always gives the mesh a copy of its own, so
// that nothing the shape table hands out later, and nothing a frame has recorded, changes.
#include <d3dx9.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <tuple>
#include <vector>

#include "device/helper_seam.h"

namespace {

using quenlith::record::MeshArray;
using quenlith::record::MeshVertex;
using Geometry = quenlith::record::MeshGeometry;

// Geometry comes from the mesh heap, control block and all (see record/mesh_geometry.h).
template <class... Args>
std::shared_ptr<Geometry> makeGeometry(Args&&... args) {
    return std::allocate_shared<Geometry>(quenlith::record::MeshAllocator<Geometry>(),
                                          std::forward<Args>(args)...);
}

// Meshes are made only for this platform's devices.
bool isOurDevice(IDirect3DDevice9* device) {
    int width, height;
    return quenlith::device::backBufferSize(device, &width, &height) == D3D_OK;
}

class Mesh final : public ID3DXMesh {
public:
    Mesh(IDirect3DDevice9* device, std::shared_ptr<Geometry> geometry)
        : device_(device), geometry_(std::move(geometry)) {
        device_->AddRef();
    }

    // Meshes too, side by side in creation order.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
        try {
            return quenlith::record::meshHeap()->allocate(size, alignof(Mesh));
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    static void operator delete(void* p, std::size_t size) {
        quenlith::record::meshHeap()->deallocate(p, size, alignof(Mesh));
    }

    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT DrawSubset(DWORD attribute) override {
        if (attribute != 0) return D3D_OK;  // every face belongs to subset 0
        return quenlith::device::recordMesh(device_, geometry_);
    }
    DWORD GetNumFaces() override { return static_cast<DWORD>(geometry_->indices.size() / 3); }
    DWORD GetNumVertices() override { return static_cast<DWORD>(geometry_->vertices.size()); }
    DWORD GetFVF() override { return D3DFVF_XYZ | D3DFVF_NORMAL; }

    // A read-only lock promises not to write: it keeps the geometry shared.
    HRESULT LockVertexBuffer(DWORD flags, LPVOID* data) override {
        if (data == nullptr) return D3DERR_INVALIDCALL;
        *data =
            (flags & D3DLOCK_READONLY) != 0 ? geometry_->vertices.data() : own().vertices.data();
        return D3D_OK;
    }
    HRESULT UnlockVertexBuffer() override { return D3D_OK; }
    HRESULT LockIndexBuffer(DWORD flags, LPVOID* data) override {
        if (data == nullptr) return D3DERR_INVALIDCALL;
        *data = (flags & D3DLOCK_READONLY) != 0 ? geometry_->indices.data() : own().indices.data();
        return D3D_OK;
    }
    HRESULT UnlockIndexBuffer() override { return D3D_OK; }

private:
    ~Mesh() { device_->Release(); }

    // A lock may change the contents: the mesh gets geometry of its own (a copy the shape
    // table never hands out, even when this mesh was its only holder); and a fresh copy again while
    // a recorded frame still holds the last one, whose draws must show the contents they were made
    // with.
    Geometry& own() {
        if (!detached_ || geometry_.use_count() > 1) geometry_ = makeGeometry(*geometry_);
        detached_ = true;
        geometry_->bounds = {};  // the caller may move any vertex now
        return *geometry_;
    }

    ULONG references_ = 1;
    IDirect3DDevice9* device_;
    std::shared_ptr<Geometry> geometry_;
    bool detached_ = false;
};

// Geometry alive in some mesh, by shape and exact sizes.
typedef std::tuple<int, std::uint32_t, std::uint32_t, std::uint32_t, UINT, UINT> ShapeKey;

std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

typedef std::map<
    ShapeKey, std::weak_ptr<Geometry>, std::less<ShapeKey>,
    quenlith::record::MeshAllocator<std::pair<const ShapeKey, std::weak_ptr<Geometry>>>>
    ShapeTable;

ShapeTable& shared() {
    static ShapeTable geometries;
    return geometries;
}

std::shared_ptr<Geometry> findShared(const ShapeKey& key) {
    auto found = shared().find(key);
    return found != shared().end() ? found->second.lock() : nullptr;
}

void keepShared(const ShapeKey& key, const std::shared_ptr<Geometry>& geometry) {
    auto& geometries = shared();
    // Forget shapes whose meshes are all gone, so the table never outgrows the live meshes.
    if (geometries.size() >= 64 && (geometries.size() & (geometries.size() - 1)) == 0) {
        for (auto it = geometries.begin(); it != geometries.end();)
            it = it->second.expired() ? geometries.erase(it) : std::next(it);
    }
    geometries[key] = geometry;
}

void addTriangle(MeshArray<std::uint16_t>& indices, unsigned a, unsigned b, unsigned c) {
    indices.push_back(static_cast<std::uint16_t>(a));
    indices.push_back(static_cast<std::uint16_t>(b));
    indices.push_back(static_cast<std::uint16_t>(c));
}

HRESULT handOut(IDirect3DDevice9* device, std::shared_ptr<Geometry> geometry, LPD3DXMESH* mesh) {
    Mesh* made = new (std::nothrow) Mesh(device, std::move(geometry));
    if (made == nullptr) return E_OUTOFMEMORY;
    *mesh = made;
    return D3D_OK;
}

// New geometry of a shape: bounded, kept for later meshes of the same shape, handed out.
HRESULT handOutNew(IDirect3DDevice9* device, const ShapeKey& key, MeshArray<MeshVertex> vertices,
                   MeshArray<std::uint16_t> indices, LPD3DXMESH* mesh) {
    auto geometry = makeGeometry(Geometry{std::move(vertices), std::move(indices), {}});
    geometry->bounds =
        quenlith::record::boundsOf(geometry->vertices.data(), geometry->vertices.size());
    keepShared(key, geometry);
    return handOut(device, std::move(geometry), mesh);
}

}  // namespace

HRESULT WINAPI D3DXCreateSphere(LPDIRECT3DDEVICE9 device, float radius, UINT slices, UINT stacks,
                                LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
    // Beyond 16-bit indices the mesh cannot be made; NaN radii are refused like negative ones.
    if (!isOurDevice(device) || mesh == nullptr || !(radius >= 0.0f) || slices < 2 || stacks < 2 ||
        2 + static_cast<unsigned long long>(slices) * (stacks - 1) > 65535)
        return D3DERR_INVALIDCALL;
    if (adjacency != nullptr) *adjacency = nullptr;
    const ShapeKey key{0, bitsOf(radius), 0, 0, slices, stacks};
    if (auto geometry = findShared(key)) return handOut(device, geometry, mesh);

    MeshArray<MeshVertex> vertices;
    vertices.reserve(2 + slices * (stacks - 1));
    vertices.push_back({0.0f, 0.0f, radius, 0.0f, 0.0f, 1.0f});
    for (UINT s = 0; s + 1 < stacks; ++s) {
        const float theta = D3DX_PI * static_cast<float>(s + 1) / static_cast<float>(stacks);
        for (UINT j = 0; j < slices; ++j) {
            // Slice 0 stands at +y; slices run towards +x.
            const float phi = D3DX_PI / 2.0f -
                              2.0f * D3DX_PI * static_cast<float>(j) / static_cast<float>(slices);
            const float nx = std::sin(theta) * std::cos(phi);
            const float ny = std::sin(theta) * std::sin(phi);
            const float nz = std::cos(theta);
            vertices.push_back({radius * nx, radius * ny, radius * nz, nx, ny, nz});
        }
    }
    vertices.push_back({0.0f, 0.0f, -radius, 0.0f, 0.0f, -1.0f});
    const unsigned south = static_cast<unsigned>(vertices.size() - 1);
    auto v = [slices](unsigned ring, unsigned slice) { return 1 + ring * slices + slice % slices; };

    MeshArray<std::uint16_t> indices;
    indices.reserve(3 * 2 * slices * (stacks - 1));
    for (unsigned j = 1; j <= slices; ++j) addTriangle(indices, 0, v(0, j), v(0, j - 1));
    for (unsigned s = 1; s + 1 < stacks; ++s) {
        for (unsigned j = 1; j <= slices; ++j) {
            addTriangle(indices, v(s - 1, j - 1), v(s - 1, j), v(s, j - 1));
            addTriangle(indices, v(s - 1, j), v(s, j), v(s, j - 1));
        }
    }
    const unsigned last = stacks - 2;
    for (unsigned j = 1; j <= slices; ++j) addTriangle(indices, v(last, j - 1), v(last, j), south);
    return handOutNew(device, key, std::move(vertices), std::move(indices), mesh);
}

HRESULT WINAPI D3DXCreateBox(LPDIRECT3DDEVICE9 device, float width, float height, float depth,
                             LPD3DXMESH* mesh, LPD3DXBUFFER* adjacency) {
    if (!isOurDevice(device) || mesh == nullptr || !(width >= 0.0f) || !(height >= 0.0f) ||
        !(depth >= 0.0f))
        return D3DERR_INVALIDCALL;
    if (adjacency != nullptr) *adjacency = nullptr;
    const ShapeKey key{1, bitsOf(width), bitsOf(height), bitsOf(depth), 0, 0};
    if (auto geometry = findShared(key)) return handOut(device, geometry, mesh);

    struct Axis {
        float x, y, z;
    };
    // Faces -x, +y, +x, -y, +z, -z, each with the "up" of a viewer looking at it from outside.
    const Axis normals[6] = {{-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Axis ups[6] = {{0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    // Corners in the viewer's (right, up): bottom-right, bottom-left, top-left, top-right,
    // which is clockwise as the viewer sees it.
    const float corners[4][2] = {{0.5f, -0.5f}, {-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};

    MeshArray<MeshVertex> vertices;
    MeshArray<std::uint16_t> indices;
    vertices.reserve(24);
    indices.reserve(36);
    for (unsigned face = 0; face < 6; ++face) {
        const Axis n = normals[face], u = ups[face];
        const Axis f = {-n.x, -n.y, -n.z};  // the viewer looks along -n
        // Left-handed: right = up x forward.
        const Axis r = {u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
        for (const auto& c : corners) {
            const float px = 0.5f * n.x + c[0] * r.x + c[1] * u.x;
            const float py = 0.5f * n.y + c[0] * r.y + c[1] * u.y;
            const float pz = 0.5f * n.z + c[0] * r.z + c[1] * u.z;
            vertices.push_back({px * width, py * height, pz * depth, n.x, n.y, n.z});
        }
        const unsigned k = 4 * face;
        addTriangle(indices, k, k + 1, k + 2);
        addTriangle(indices, k + 2, k + 3, k);
    }
    return handOutNew(device, key, std::move(vertices), std::move(indices), mesh);
}
