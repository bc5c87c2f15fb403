#include "check/sight.h"

#include <d3dx9.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/frame.h"
#include "stage/stage.h"

namespace quenlith::check {
namespace {

using run::kNoObject;

struct Vec3 {
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A point through a row-vector matrix's first three rows and its translation.
Vec3 placedBy(const D3DMATRIX& m, Vec3 p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// The eye of a view matrix (a rotation, then a translation): -t R^T.
Vec3 eyeOf(const D3DMATRIX& v) {
    const double t[3] = {v.m[3][0], v.m[3][1], v.m[3][2]};
    double e[3];
    for (int j = 0; j < 3; ++j) e[j] = -(t[0] * v.m[j][0] + t[1] * v.m[j][1] + t[2] * v.m[j][2]);
    return {e[0], e[1], e[2]};
}

constexpr std::int64_t kSub = 256;  // the device's snapped corners are in 1/256 pixel

// What one object's faces came to, face by face.
struct Faces {
    bool anyArea = false;             // a face of non-zero area in the object's own space
    bool facing = false;              // a face turned to the eye
    bool behind = false;              // a face turned away from it
    bool inView = false;              // a piece the device keeps reaches into the view's pixels
    bool pastEdge = false;            // ... and reaches past the view's outer pixel centres
    double leastSlant = 1;            // the least |sine| of the angle at which the eye sees a face
    bool covered = false;             // a pixel centre lies inside a piece it draws
    std::vector<std::size_t> hiders;  // objects shown at centres it covers, repeated
};

// Whether a triangle (wound so that its edges' inside is >= 0) reaches into the rectangle
// of the view's pixels, [-0.5, width - 0.5] x [-0.5, height - 0.5], by separating axes.
bool reachesView(const device::ScreenPiece& piece) {
    const double lo = -0.5 * kSub, hiX = (kBackBufferWidth - 0.5) * kSub,
                 hiY = (kBackBufferHeight - 0.5) * kSub;
    const std::int64_t* x = piece.x;
    const std::int64_t* y = piece.y;
    const auto [minX, maxX] = std::minmax({x[0], x[1], x[2]});
    const auto [minY, maxY] = std::minmax({y[0], y[1], y[2]});
    if (maxX <= lo || minX >= hiX || maxY <= lo || minY >= hiY) return false;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double dx = double(x[j] - x[i]), dy = double(y[j] - y[i]);
        bool anyInside = false;
        for (const double cx : {lo, hiX})
            for (const double cy : {lo, hiY}) anyInside |= dx * (cy - y[i]) - dy * (cx - x[i]) > 0;
        if (!anyInside) return false;
    }
    return true;
}

// A flat object whose faces the eye sees at under about 3 degrees is seen edge-on.
constexpr double kEdgeOn = 0.05;

}  // namespace

Sight SightFinder::whyUnseen(IDirect3DDevice9* device, StageObject& object, std::size_t self) {
    if (marks_.size() != frame_.pixels.size()) marks_.assign(frame_.pixels.size(), 0);
    Sight sight;
    D3DMATRIX world = {}, view = {};
    object.draw(device);  // outside a scene: sets the object's world, and draws nothing
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    const Vec3 eye = eyeOf(view);

    void* vertexBytes = nullptr;
    void* indexBytes = nullptr;
    ID3DXMesh* mesh = object.mesh;
    // Read-only: the shapes' geometry stays shared, as the program's stage holds it.
    if (mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertexBytes) != D3D_OK) return sight;
    if (mesh->LockIndexBuffer(D3DLOCK_READONLY, &indexBytes) != D3D_OK) {
        mesh->UnlockVertexBuffer();
        return sight;
    }
    // Position and normal, as a mesh's vertex buffer holds them.
    const float* vertices = static_cast<const float*>(vertexBytes);
    const std::uint16_t* indices = static_cast<const std::uint16_t*>(indexBytes);
    const std::size_t vertexCount = mesh->GetNumVertices(), faceCount = mesh->GetNumFaces();
    auto own = [&](std::size_t i) {
        const float* v = vertices + 6 * i;
        return Vec3{v[0], v[1], v[2]};
    };
    // What the device makes of it: the pieces it keeps, the centres they cover.
    Faces faces;
    device::meshFate(device, world, vertexBytes, vertexCount, indices, faceCount, &fate_);
    for (const device::ScreenPiece& piece : fate_.pieces) {
        if (!reachesView(piece)) continue;
        faces.inView = true;
        const auto [minX, maxX] = std::minmax({piece.x[0], piece.x[1], piece.x[2]});
        const auto [minY, maxY] = std::minmax({piece.y[0], piece.y[1], piece.y[2]});
        faces.pastEdge |= minX < 0 || minY < 0 || maxX > (kBackBufferWidth - 1) * kSub ||
                          maxY > (kBackBufferHeight - 1) * kSub;
    }
    faces.covered = !fate_.covered.empty();
    // The objects the frame shows at the centres the object's pieces cover.
    const std::size_t mark = self + 1;
    std::uint32_t last = kNoObject;
    for (const device::CoveredRun& run : fate_.covered) {
        const std::uint32_t* row =
            frame_.objects.data() + static_cast<std::size_t>(run.y) * kBackBufferWidth;
        for (int x = run.first; x <= run.last; ++x) {
            const std::uint32_t owner = row[x];
            if (owner == last) continue;
            last = owner;
            if (owner != kNoObject && owner != self && marks_[owner] != mark) {
                marks_[owner] = mark;
                faces.hiders.push_back(owner);
            }
        }
    }

    // The object's shape as it stands before the eye: whether it has an area, whether it
    // turns any face to the eye, and how slantwise the eye sees those it does. A hidden
    // object (most unseen ones) needs only the first face with an area.
    const bool hidden = !faces.hiders.empty();
    for (std::size_t f = 0; f < faceCount && !(hidden && faces.anyArea); ++f) {
        const std::size_t i[3] = {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
        if (i[0] >= vertexCount || i[1] >= vertexCount || i[2] >= vertexCount) continue;
        const Vec3 a = placedBy(world, own(i[0])), b = placedBy(world, own(i[1])),
                   c = placedBy(world, own(i[2]));
        const Vec3 normal = cross(b - a, c - a);
        if (dot(normal, normal) == 0) continue;
        faces.anyArea = true;
        const double facing = dot(normal, eye - a);
        faces.facing |= facing > 0;
        faces.behind |= facing < 0;
        if (!(facing > 0)) continue;
        const Vec3 toEye = eye - a;
        faces.leastSlant =
            std::min(faces.leastSlant, facing / std::sqrt(dot(normal, normal) * dot(toEye, toEye)));
    }
    // Flat: its own space holds it in a plane of two axes.
    bool flat = false;
    if (!hidden && vertexCount > 0) {
        Vec3 lo = own(0), hi = own(0);
        for (std::size_t i = 1; i < vertexCount; ++i) {
            const Vec3 v = own(i);
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        flat = lo.x == hi.x || lo.y == hi.y || lo.z == hi.z;
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();

    std::sort(faces.hiders.begin(), faces.hiders.end());
    sight.hiders = std::move(faces.hiders);
    // The first that holds is the reason given: the order decides which wins where several
    // hold (a hidden sliver at the edge is hidden, a flat box seen edge-on out of view is
    // out of view). A new reason takes its place in this chain.
    if (!faces.anyArea)
        sight.why = Unseen::ZeroSize;
    else if (!sight.hiders.empty())
        sight.why = Unseen::Hidden;
    else if (!faces.facing)
        sight.why = faces.behind ? Unseen::AroundEye : Unseen::EdgeOn;
    else if (!faces.inView && fate_.tooLarge == 0)
        sight.why = Unseen::OutsideView;
    else if (faces.covered || fate_.tooLarge > 0)
        sight.why = Unseen::TooLarge;
    else if (flat && faces.leastSlant < kEdgeOn)
        sight.why = Unseen::EdgeOn;
    else
        sight.why = faces.pastEdge ? Unseen::AtEdge : Unseen::TooSmall;
    return sight;
}

}  // namespace quenlith::check
