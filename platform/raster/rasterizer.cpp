#include "raster/rasterizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "raster/edges.h"
#include "raster/pixel.h"
#include "raster/spans.h"

namespace quenlith::raster {
namespace {
// Sub-pixel snapping, to the nearest 1/256 (halves to even). Built without errno for
// maths, llrint is one instruction.
std::int64_t snap(float coordinate) {
    return std::llrint(static_cast<double>(coordinate) * kSub);
}

Point snap(const Vertex& v) {
    return {snap(v.x), snap(v.y)};
}

// Signed area, y down: positive is clockwise on screen.
std::int64_t signedArea(const Point p[3]) {
    return (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
}

bool culled(const Options& options, std::int64_t area) {
    return area == 0 || (options.cull == Cull::CounterClockwise && area < 0) ||
           (options.cull == Cull::Clockwise && area > 0);
}

// How the triangle's colour varies: flat shading, or equal colours at its three vertices,
// leave one colour for it all. Colour is linear in screen space only where 1/w is: across a
// face tilted in depth it is colour * q and q that are interpolated, and divided at each pixel.
Shading shadingOf(const Options& options, const Shade* v) {
    const bool sameColour = v[0].r == v[1].r && v[0].r == v[2].r && v[0].g == v[1].g &&
                            v[0].g == v[2].g && v[0].b == v[1].b && v[0].b == v[2].b &&
                            v[0].a == v[1].a && v[0].a == v[2].a;
    if (options.flat || sameColour) return Shading::Flat;
    return v[0].q == v[1].q && v[0].q == v[2].q ? Shading::Linear : Shading::Perspective;
}

BlendKind blendOf(const Options& options, const Shade* v) {
    const bool opaque =
        options.flat ? toByte(v[0].a) == 255
                     : toByte(v[0].a) == 255 && toByte(v[1].a) == 255 && toByte(v[2].a) == 255;
    return blendKind(options, opaque);
}

}  // namespace

SpanPath spanPath(const Target& target, const Options& options, const Triangle& triangle) {
    return choosePath(target, options, shadingOf(options, triangle.v),
                      blendOf(options, triangle.v));
}

bool prepareTriangle(int width, int height, const Options& options, const Vertex& v0,
                     const Vertex& v1, const Vertex& v2, Triangle* out) {
    assert(std::fabs(v0.x) <= 16384 && std::fabs(v1.x) <= 16384 && std::fabs(v2.x) <= 16384 &&
           std::fabs(v0.y) <= 16384 && std::fabs(v1.y) <= 16384 && std::fabs(v2.y) <= 16384);
    Point p[3] = {snap(v0), snap(v1), snap(v2)};
    const std::int64_t area = signedArea(p);
    if (culled(options, area)) return false;
    const Vertex* v[3] = {&v0, &v1, &v2};
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(p[1], p[2]);
    }
    // Pixel centres sit on integer coordinates: pixel (i, j) is covered when the point
    // (i, j) itself lies inside.
    // kSub is a power of two: an arithmetic shift is the floor division.
    auto floorSub = [](std::int64_t a) { return a >> kSubBits; };
    auto ceilSub = [](std::int64_t a) { return -((-a) >> kSubBits); };
    const std::int64_t minX =
        std::max<std::int64_t>(0, ceilSub(std::min({p[0].x, p[1].x, p[2].x})));
    const std::int64_t maxX =
        std::min<std::int64_t>(width - 1, floorSub(std::max({p[0].x, p[1].x, p[2].x})));
    const std::int64_t minY =
        std::max<std::int64_t>(0, ceilSub(std::min({p[0].y, p[1].y, p[2].y})));
    const std::int64_t maxY =
        std::min<std::int64_t>(height - 1, floorSub(std::max({p[0].y, p[1].y, p[2].y})));
    if (minX > maxX || minY > maxY) return false;
    out->minX = static_cast<std::int32_t>(minX), out->maxX = static_cast<std::int32_t>(maxX);
    out->minY = static_cast<std::int32_t>(minY), out->maxY = static_cast<std::int32_t>(maxY);
    for (int i = 0; i < 3; ++i) {
        out->v[i] = {v[i]->z, v[i]->r, v[i]->g, v[i]->b, v[i]->a, v[i]->q};
        out->x[i] = static_cast<std::int32_t>(p[i].x),
        out->y[i] = static_cast<std::int32_t>(p[i].y);
    }
    out->area = std::llabs(area);
    return true;
}

bool hiddenBehindDepth(const Target& target, const Options& options, const Rows& rows,
                       float nearest, std::int64_t minX, std::int64_t maxX, std::int64_t minY,
                       std::int64_t maxY) {
    if (!options.depthTest || target.depth == nullptr || target.tiles == nullptr) return false;
    if (options.depthFunc != DepthFunc::LessEqual && options.depthFunc != DepthFunc::Less)
        return false;
    // Interpolated depths may fall a little below the vertices' least; the margin covers
    // that, so what is dropped is always what the depth test would have failed.
    return hiddenByTiles(*target.tiles, target.depth, target.width, target.height, rows,
                         nearest - 4e-6f, minX, maxX, minY, maxY);
}

// A triangle that may cover fewer pixels than this is drawn without asking the depth tiles:
// the question cost as much as the answer saved.
constexpr std::int64_t kTestedPixels = 16;

void drawTriangle(const Target& target, const Options& options, const Triangle& t,
                  const Rows& rows) {
    assert(t.area > 0 && t.minX >= 0 && t.maxX < target.width && t.minY >= 0 &&
           t.maxY < target.height);
    assert(target.tiles == nullptr || rows.stripes == 1 || rows.stripeHeight % kDepthTile == 0);
    const Shade* v = t.v;
    const Point p[3] = {{t.x[0], t.y[0]}, {t.x[1], t.y[1]}, {t.x[2], t.y[2]}};
    Setup s;
    s.rows = rows;
    s.minX = t.minX, s.maxX = t.maxX, s.minY = t.minY, s.maxY = t.maxY;

    const bool depthTest = options.depthTest && target.depth != nullptr;
    const bool tiled = depthTest && target.tiles != nullptr;
    if ((t.maxX - t.minX + 1) * (t.maxY - t.minY + 1) >= kTestedPixels &&
        hiddenBehindDepth(target, options, rows, std::min({v[0].z, v[1].z, v[2].z}), s.minX, s.maxX,
                          s.minY, s.maxY))
        return;

    if (tiled)
        settleTiles(*target.tiles, target.depth, target.width, target.height, rows, s.minX, s.maxX,
                    s.minY, s.maxY);

    s.edges[0] = makeEdge(p[1], p[2]);
    s.edges[1] = makeEdge(p[2], p[0]);
    s.edges[2] = makeEdge(p[0], p[1]);

    const float fp[3][2] = {{p[0].x / float(kSub), p[0].y / float(kSub)},
                            {p[1].x / float(kSub), p[1].y / float(kSub)},
                            {p[2].x / float(kSub), p[2].y / float(kSub)}};
    const float inverseArea = float(kSub * kSub) / static_cast<float>(t.area);
    s.z = makeGradient(fp, v[0].z, v[1].z, v[2].z, inverseArea);
    const Shading shading = shadingOf(options, v);
    if (shading == Shading::Perspective) {
        const float q[3] = {v[0].q, v[1].q, v[2].q};
        s.q = makeGradient(fp, q[0], q[1], q[2], inverseArea);
        s.r = makeGradient(fp, v[0].r * q[0], v[1].r * q[1], v[2].r * q[2], inverseArea);
        s.g = makeGradient(fp, v[0].g * q[0], v[1].g * q[1], v[2].g * q[2], inverseArea);
        s.b = makeGradient(fp, v[0].b * q[0], v[1].b * q[1], v[2].b * q[2], inverseArea);
        s.a = options.blend
                  ? makeGradient(fp, v[0].a * q[0], v[1].a * q[1], v[2].a * q[2], inverseArea)
                  : Gradient{s.q.base * v[0].a, s.q.dx * v[0].a, s.q.dy * v[0].a};
    } else if (shading == Shading::Linear) {
        s.r = makeGradient(fp, v[0].r, v[1].r, v[2].r, inverseArea);
        s.g = makeGradient(fp, v[0].g, v[1].g, v[2].g, inverseArea);
        s.b = makeGradient(fp, v[0].b, v[1].b, v[2].b, inverseArea);
        // Alpha matters only to blending.
        s.a = options.blend ? makeGradient(fp, v[0].a, v[1].a, v[2].a, inverseArea)
                            : Gradient{v[0].a, 0.0f, 0.0f};
    } else {
        s.r = {v[0].r, 0.0f, 0.0f}, s.g = {v[0].g, 0.0f, 0.0f}, s.b = {v[0].b, 0.0f, 0.0f},
        s.a = {v[0].a, 0.0f, 0.0f};
    }
    const bool depthWrite = depthTest && options.depthWrite;
    fillTriangle(target, s, options, shading, blendOf(options, v));
    // A LESS or LESSEQUAL write only lowers depths: the tiles' bounds stay upper bounds.
    if (depthWrite && tiled)
        markTilesStale(
            *target.tiles, rows, s.minX, s.maxX, s.minY, s.maxY,
            options.depthFunc == DepthFunc::LessEqual || options.depthFunc == DepthFunc::Less);
}

void clearRect(const Target& target, const ClearValues& values, const Rect& rect,
               const Rows& rows) {
    const bool depth = values.depth && target.depth != nullptr;
    const bool tiled = depth && target.tiles != nullptr;
    for (int y = rect.top; y < rect.bottom; ++y) {
        if (!rows.owns(y)) continue;
        const std::size_t row = static_cast<std::size_t>(y) * target.width;
        if (values.color)
            std::fill(target.color + row + rect.left, target.color + row + rect.right, values.argb);
        if (depth && !tiled)
            std::fill(target.depth + row + rect.left, target.depth + row + rect.right, values.z);
        if (values.color && target.drawPlane != nullptr)
            std::fill(target.drawPlane + row + rect.left, target.drawPlane + row + rect.right,
                      kNoDraw);
    }
    if (tiled)
        clearDepth(*target.tiles, target.depth, target.width, target.height, rows, rect.left,
                   rect.top, rect.right, rect.bottom, values.z);
}

void settleDepth(const Target& target) {
    if (target.depth != nullptr && target.tiles != nullptr)
        settleTiles(*target.tiles, target.depth, target.width, target.height, Rows(), 0,
                    target.width - 1, 0, target.height - 1);
}

}  // namespace quenlith::raster
