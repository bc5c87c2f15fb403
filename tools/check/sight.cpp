#include "check/sight.h"

#include <d3dx9.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "app/frame.h"
#include "stage/stage.h"

namespace quenlith::check {
namespace {

using run::kNoObject;
using run::PlayFrame;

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

struct Clip {
    double x, y, z, w;
};

// A point through a row-vector matrix, as the device transforms one.
Clip transform(const D3DMATRIX& m, Vec3 p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2],
            p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3]};
}

D3DMATRIX product(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out = {};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a.m[r][k]) * b.m[k][c];
            out.m[r][c] = static_cast<float>(sum);
        }
    return out;
}

// The eye of a view matrix (a rotation, then a translation): -t R^T.
Vec3 eyeOf(const D3DMATRIX& v) {
    const double t[3] = {v.m[3][0], v.m[3][1], v.m[3][2]};
    double e[3];
    for (int j = 0; j < 3; ++j) e[j] = -(t[0] * v.m[j][0] + t[1] * v.m[j][1] + t[2] * v.m[j][2]);
    return {e[0], e[1], e[2]};
}

// The device's clip planes (render/vertex_pipeline.cpp): near, far, in front of the eye,
// and a guard band of 8,192 pixels beyond the 640-pixel-wide view's half width.
constexpr double kGuard = 8192.0 / (0.5 * kBackBufferWidth);
double planeDistance(int plane, const Clip& v) {
    switch (plane) {
        case 0:
            return v.z;
        case 1:
            return v.w - v.z;
        case 2:
            return v.w - 1e-6;
        case 3:
            return v.x + kGuard * v.w;
        case 4:
            return -v.x + kGuard * v.w;
        case 5:
            return v.y + kGuard * v.w;
        default:
            return -v.y + kGuard * v.w;
    }
}

// A triangle cut by each plane in turn gains at most one corner a plane.
constexpr int kMaxCorners = 3 + 7;
struct Polygon {
    Clip corners[kMaxCorners];
    int count = 0;
};

// Cuts the polygon in `buffers[0]` by each plane in turn; gives the buffer holding the rest.
const Polygon& clipped(Polygon buffers[2]) {
    Polygon* polygon = &buffers[0];
    Polygon* kept = &buffers[1];
    for (int plane = 0; plane < 7 && polygon->count > 0; ++plane) {
        bool allIn = true;
        for (int i = 0; i < polygon->count; ++i)
            allIn = allIn && planeDistance(plane, polygon->corners[i]) >= 0;
        if (allIn) continue;
        kept->count = 0;
        for (int i = 0; i < polygon->count; ++i) {
            const Clip& a = polygon->corners[i];
            const Clip& b = polygon->corners[(i + 1) % polygon->count];
            const double da = planeDistance(plane, a), db = planeDistance(plane, b);
            if (da >= 0) kept->corners[kept->count++] = a;
            if ((da >= 0) != (db >= 0)) {
                const double t = da / (da - db);
                kept->corners[kept->count++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                                                a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
            }
        }
        std::swap(polygon, kept);
    }
    return *polygon;
}

// A screen position snapped as the rasteriser snaps it: to 1/256 pixel, from a float.
constexpr std::int64_t kSub = 256;
struct Point {
    std::int64_t x, y;
};
Point snapped(const Clip& v) {
    const float x = static_cast<float>((1.0 + v.x / v.w) * (0.5 * kBackBufferWidth));
    const float y = static_cast<float>((1.0 - v.y / v.w) * (0.5 * kBackBufferHeight));
    return {std::llrint(double(x) * kSub), std::llrint(double(y) * kSub)};
}

// What one object's faces came to, face by face.
struct Faces {
    bool anyArea = false;             // a face of non-zero area in the object's own space
    bool facing = false;              // a face turned to the eye
    bool behind = false;              // a face turned away from it
    bool inView = false;              // a piece turned to the eye reaches into the view's pixels
    bool pastEdge = false;            // ... and reaches past the view's outer pixel centres
    double leastSlant = 1;            // the least |sine| of the angle at which the eye sees a face
    bool covered = false;             // a pixel centre lies inside a piece
    std::vector<std::size_t> hiders;  // objects shown at centres it covers, repeated
};

// Whether a triangle (wound so that its edges' inside is >= 0) reaches into the rectangle
// of the view's pixels, [-0.5, width - 0.5] x [-0.5, height - 0.5], by separating axes.
bool reachesView(const Point p[3]) {
    const double lo = -0.5 * kSub, hiX = (kBackBufferWidth - 0.5) * kSub,
                 hiY = (kBackBufferHeight - 0.5) * kSub;
    const auto [minX, maxX] = std::minmax({p[0].x, p[1].x, p[2].x});
    const auto [minY, maxY] = std::minmax({p[0].y, p[1].y, p[2].y});
    if (maxX <= lo || minX >= hiX || maxY <= lo || minY >= hiY) return false;
    for (int i = 0; i < 3; ++i) {
        const Point a = p[i], b = p[(i + 1) % 3];
        const double dx = double(b.x - a.x), dy = double(b.y - a.y);
        bool anyInside = false;
        for (const double cx : {lo, hiX})
            for (const double cy : {lo, hiY}) anyInside |= dx * (cy - a.y) - dy * (cx - a.x) > 0;
        if (!anyInside) return false;
    }
    return true;
}

// The pixel centres a triangle covers, by the rasteriser's edge functions and fill rule
// (raster/edges.h, makeEdge; raster/rasterizer.cpp, prepareTriangle).
void cover(const Point p[3], std::size_t self, const PlayFrame& frame,
           std::vector<std::size_t>& marks, std::size_t mark, Faces* faces) {
    auto floorSub = [](std::int64_t a) { return a >> 8; };
    auto ceilSub = [](std::int64_t a) { return -((-a) >> 8); };
    const std::int64_t minX =
        std::max<std::int64_t>(0, ceilSub(std::min({p[0].x, p[1].x, p[2].x})));
    const std::int64_t maxX =
        std::min<std::int64_t>(kBackBufferWidth - 1, floorSub(std::max({p[0].x, p[1].x, p[2].x})));
    const std::int64_t minY =
        std::max<std::int64_t>(0, ceilSub(std::min({p[0].y, p[1].y, p[2].y})));
    const std::int64_t maxY =
        std::min<std::int64_t>(kBackBufferHeight - 1, floorSub(std::max({p[0].y, p[1].y, p[2].y})));
    struct Edge {
        std::int64_t dx, dy, bias;
        Point a;
    };
    Edge edges[3];
    for (int i = 0; i < 3; ++i) {
        const Point a = p[i], b = p[(i + 1) % 3];
        const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
        edges[i] = {dx, dy, (dy == 0 && dx > 0) || dy < 0 ? 0 : -1, a};
    }
    auto floorDiv = [](std::int64_t a, std::int64_t b) {  // b > 0
        return a >= 0 ? a / b : -((-a + b - 1) / b);
    };
    std::uint32_t last = kNoObject;
    for (std::int64_t y = minY; y <= maxY; ++y) {
        // The row's run of centres inside every edge: each edge's value at (minX, y) grows by
        // step a pixel to the right.
        std::int64_t from = minX, to = maxX;
        for (const Edge& e : edges) {
            const std::int64_t value =
                e.dx * (y * kSub - e.a.y) - e.dy * (minX * kSub - e.a.x) + e.bias;
            const std::int64_t step = -e.dy * kSub;
            if (step == 0) {
                if (value < 0) from = maxX + 1;
            } else if (step > 0) {
                if (value < 0) from = std::max(from, minX + floorDiv(-value + step - 1, step));
            } else {
                to = value < 0 ? minX - 1 : std::min(to, minX + floorDiv(value, -step));
            }
        }
        if (from > to) continue;
        faces->covered = true;
        const std::uint32_t* row =
            frame.objects.data() + static_cast<std::size_t>(y) * kBackBufferWidth;
        for (std::int64_t x = from; x <= to; ++x) {
            const std::uint32_t owner = row[x];
            if (owner == last) continue;
            last = owner;
            if (owner != kNoObject && owner != self && marks[owner] != mark) {
                marks[owner] = mark;
                faces->hiders.push_back(owner);
            }
        }
    }
}

// A flat object whose faces the eye sees at under about 3 degrees is seen edge-on.
constexpr double kEdgeOn = 0.05;

}  // namespace

Sight SightFinder::whyUnseen(IDirect3DDevice9* device, StageObject& object, std::size_t self) {
    if (marks_.size() != frame_.pixels.size()) marks_.assign(frame_.pixels.size(), 0);
    const PlayFrame& frame = frame_;
    Sight sight;
    D3DMATRIX world = {}, view = {}, projection = {};
    object.draw(device);  // outside a scene: sets the object's world, and draws nothing
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    const D3DMATRIX all = product(product(world, view), projection);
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
    auto placed = [&](std::size_t i) {
        const float* v = vertices + 6 * i;
        const Clip c = transform(world, {v[0], v[1], v[2]});
        return Vec3{c.x, c.y, c.z};
    };
    auto own = [&](std::size_t i) {
        const float* v = vertices + 6 * i;
        return Vec3{v[0], v[1], v[2]};
    };
    // Flat: its own space holds it in a plane of two axes.
    bool flat = false;
    if (vertexCount > 0) {
        Vec3 lo = own(0), hi = own(0);
        for (std::size_t i = 1; i < vertexCount; ++i) {
            const Vec3 v = own(i);
            lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
            hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
        }
        flat = lo.x == hi.x || lo.y == hi.y || lo.z == hi.z;
    }

    Faces faces;
    for (std::size_t f = 0; f < faceCount; ++f) {
        const std::size_t i[3] = {indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]};
        if (i[0] >= vertexCount || i[1] >= vertexCount || i[2] >= vertexCount) continue;
        const Vec3 a = placed(i[0]), b = placed(i[1]), c = placed(i[2]);
        const Vec3 normal = cross(b - a, c - a);
        if (dot(normal, normal) == 0) continue;
        faces.anyArea = true;
        // Turned to the eye exactly when the device keeps it: clockwise on the screen, the
        // counter-clockwise ones culled.
        const double facing = dot(normal, eye - a);
        faces.facing |= facing > 0;
        faces.behind |= facing < 0;
        if (!(facing > 0)) continue;
        const Vec3 toEye = eye - a;
        faces.leastSlant =
            std::min(faces.leastSlant, facing / std::sqrt(dot(normal, normal) * dot(toEye, toEye)));
        Polygon buffers[2];
        buffers[0].corners[0] = transform(all, own(i[0]));
        buffers[0].corners[1] = transform(all, own(i[1]));
        buffers[0].corners[2] = transform(all, own(i[2]));
        buffers[0].count = 3;
        const Polygon& polygon = clipped(buffers);
        for (int k = 1; k + 1 < polygon.count; ++k) {
            const Point p[3] = {snapped(polygon.corners[0]), snapped(polygon.corners[k]),
                                snapped(polygon.corners[k + 1])};
            const std::int64_t area =
                (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
            if (area <= 0) continue;
            if (!reachesView(p)) continue;
            faces.inView = true;
            const auto [minX, maxX] = std::minmax({p[0].x, p[1].x, p[2].x});
            const auto [minY, maxY] = std::minmax({p[0].y, p[1].y, p[2].y});
            faces.pastEdge |= minX < 0 || minY < 0 || maxX > (kBackBufferWidth - 1) * kSub ||
                              maxY > (kBackBufferHeight - 1) * kSub;
            cover(p, self, frame, marks_, self + 1, &faces);
        }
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
    else if (!faces.inView)
        sight.why = Unseen::OutsideView;
    else if (faces.covered)
        sight.why = Unseen::TooLarge;
    else if (flat && faces.leastSlant < kEdgeOn)
        sight.why = Unseen::EdgeOn;
    else
        sight.why = faces.pastEdge ? Unseen::AtEdge : Unseen::TooSmall;
    return sight;
}

}  // namespace quenlith::check
