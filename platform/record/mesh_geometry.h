// A mesh's geometry as the helper library holds it and a frame records it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace quenlith::record {

// Meshes and their geometry are allocated from pools of their own, apart from the program's
// heap. A program allocates its own small objects between creating meshes (one per placed
// object, say); kept apart from the vertex arrays, those lie side by side and are walked
// each frame from a few cache lines. Never destroyed: a mesh may outlive any static.
std::pmr::memory_resource* meshHeap();

template <class T>
struct MeshAllocator {
    using value_type = T;
    MeshAllocator() = default;
    template <class U>
    MeshAllocator(const MeshAllocator<U>&) {}
    T* allocate(std::size_t n) {
        return static_cast<T*>(meshHeap()->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) { meshHeap()->deallocate(p, n * sizeof(T), alignof(T)); }
    template <class U>
    bool operator==(const MeshAllocator<U>&) const {
        return true;
    }
    template <class U>
    bool operator!=(const MeshAllocator<U>&) const {
        return false;
    }
};

template <class T>
using MeshArray = std::vector<T, MeshAllocator<T>>;

// Position + normal, the helper library's mesh layout (XYZ | NORMAL, 24 bytes).
struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
};

// The box that holds every vertex, when it is known to hold them all.
struct MeshBounds {
    bool known = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};

// An indexed triangle list. Geometry a recorded frame holds is never written again (a lock
// for writing gives the mesh a fresh copy), so one geometry is one content.
struct MeshGeometry {
    MeshArray<MeshVertex> vertices;
    MeshArray<std::uint16_t> indices;
    // Set by whoever made the vertices; unknown again once they may have been written.
    MeshBounds bounds;
};

inline MeshBounds boundsOf(const MeshVertex* vertices, std::size_t count) {
    MeshBounds b;
    if (count == 0) return b;
    b.known = true;
    b.lo[0] = b.hi[0] = vertices[0].px, b.lo[1] = b.hi[1] = vertices[0].py,
    b.lo[2] = b.hi[2] = vertices[0].pz;
    for (std::size_t k = 0; k < count; ++k) {
        const MeshVertex& v = vertices[k];
        const float p[3] = {v.px, v.py, v.pz};
        for (int i = 0; i < 3; ++i)
            b.lo[i] = p[i] < b.lo[i] ? p[i] : b.lo[i], b.hi[i] = p[i] > b.hi[i] ? p[i] : b.hi[i];
    }
    return b;
}

}  // namespace quenlith::record
