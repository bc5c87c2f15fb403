// A mesh's geometry as the helper library holds it and a frame records it.
#pragma once

#include <cstdint>
#include <vector>

namespace quenlith::record {

// Position + normal, the helper library's mesh layout (XYZ | NORMAL, 24 bytes).
struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
};

// An indexed triangle list. `version` names the contents: whoever changes the vertices or
// indices gives it a number never used before, so equal versions mean equal contents.
struct MeshGeometry {
    std::vector<MeshVertex> vertices;
    std::vector<std::uint16_t> indices;
    std::uint64_t version = 0;
};

}  // namespace quenlith::record
