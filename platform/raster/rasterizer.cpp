#include "raster/rasterizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "raster/edges.h"
#include "raster/pixel.h"
#include "raster/snap.h"
#include "raster/spans.h"
#include "raster/target_clones.h"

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

namespace {

// A prepared triangle's edges, each opposite the vertex of its index.
void makeEdges(const Point* p, Setup& s) {
    s.edges[0] = makeEdge(p[1], p[2]);
    s.edges[1] = makeEdge(p[2], p[0]);
    s.edges[2] = makeEdge(p[0], p[1]);
}

}  // namespace

RowFinder rowFinder(const Triangle& t) {
    Setup s;
    s.minX = t.minX, s.maxX = t.maxX, s.minY = t.minY, s.maxY = t.maxY;
    const Point p[3] = {{t.x[0], t.y[0]}, {t.x[1], t.y[1]}, {t.x[2], t.y[2]}};
    makeEdges(p, s);
    return rowFinderFor(s);
}

std::int64_t snappedArea(const Vertex& v0, const Vertex& v1, const Vertex& v2) {
    const Point p[3] = {snap(v0), snap(v1), snap(v2)};
    return signedArea(p);
}

bool culledBy(const Options& options, std::int64_t area) {
    return culled(options, area);
}

void coveredRows(const Triangle& t, std::vector<CoveredRow>* rows) {
    Setup s;
    s.minX = t.minX, s.maxX = t.maxX, s.minY = t.minY, s.maxY = t.maxY;
    const Point p[3] = {{t.x[0], t.y[0]}, {t.x[1], t.y[1]}, {t.x[2], t.y[2]}};
    makeEdges(p, s);
    // The edges walked, as the pixel loop walks a wide triangle's, each row at a constant
    // cost (a narrow one's column tests find the same rows: edge_walk_test.cpp).
    EdgeWalks walks(s);
    for (std::int64_t y = s.minY; y <= s.maxY; ++y) {
        std::int64_t lo = s.minX, hi = s.maxX;
        walks.row(s.minX, &lo, &hi);
        if (lo <= hi)
            rows->push_back({static_cast<std::int32_t>(y), static_cast<std::int32_t>(lo),
                             static_cast<std::int32_t>(hi)});
    }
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

namespace {
typedef float Float8 __attribute__((vector_size(32)));
typedef std::int32_t Int8 __attribute__((vector_size(32)));
typedef std::int32_t Int4 __attribute__((vector_size(16)));
typedef double Double4 __attribute__((vector_size(32)));
typedef std::int64_t Long4 __attribute__((vector_size(32)));

std::int32_t snapOne(float coordinate) {
    return std::fabs(coordinate * static_cast<float>(kSub)) <= kMostSnapped
               ? static_cast<std::int32_t>(snap(coordinate))
               : 0;
}

// Twice the signed areas of four of the eight triangles (half 0: lanes 0 to 3, half 1: 4 to
// 7), exact: the differences of snapped positions are below 2^24, their products below 2^48,
// well within a double's 53 bits.
__attribute__((always_inline)) inline void areaFour(const Int8& dx1, const Int8& dy2,
                                                    const Int8& dx2, const Int8& dy1, int half,
                                                    Double4& area) {
    Int4 a, b, c, d;
    for (int k = 0; k < 4; ++k)
        a[k] = dx1[4 * half + k], b[k] = dy2[4 * half + k], c[k] = dx2[4 * half + k],
        d[k] = dy1[4 * half + k];
    area = __builtin_convertvector(a, Double4) * __builtin_convertvector(b, Double4) -
           __builtin_convertvector(c, Double4) * __builtin_convertvector(d, Double4);
}

// Eight lanes of 0 or -1 from two four-lane masks of doubles.
__attribute__((always_inline)) inline void joinMasks(const Long4& low, const Long4& high,
                                                     Int8& out) {
    const Int4 l = __builtin_convertvector(low, Int4), h = __builtin_convertvector(high, Int4);
    out = __builtin_shufflevector(l, h, 0, 1, 2, 3, 4, 5, 6, 7);
}

}  // namespace

QUENLITH_AVX2_CLONES
void snapPositions(const Vertex* vertices, std::size_t count, std::int32_t* xy) {
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Float8 fx, fy;
        for (int k = 0; k < 8; ++k) fx[k] = vertices[i + k].x, fy[k] = vertices[i + k].y;
        snapPairsEight(fx, fy, xy + 2 * i);
    }
    for (; i < count; ++i)
        xy[2 * i] = snapOne(vertices[i].x), xy[2 * i + 1] = snapOne(vertices[i].y);
}

static_assert(offsetof(Vertex, z) + sizeof(Shade) == sizeof(Vertex) &&
                  offsetof(Vertex, q) - offsetof(Vertex, z) == offsetof(Shade, q) &&
                  offsetof(Vertex, a) - offsetof(Vertex, z) == offsetof(Shade, a),
              "a Shade is the end of a Vertex");

QUENLITH_AVX2_CLONES
int prepareEight(int width, int height, const Options& options, const Vertex* vertices,
                 const std::int32_t* xy, const std::uint16_t* indices, int count, Triangle* out) {
    assert(count >= 1 && count <= 8);
    // Lanes past count repeat the first triangle and are dropped at the end.
    std::uint16_t padded[3 * 8];
    if (count < 8) {
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c) padded[3 * k + c] = indices[3 * (k < count ? k : 0) + c];
        indices = padded;
    }
    // Each corner's x, y pairs, read two at a time, then parted into x and y.
    Int8 x0, y0, x1, y1, x2, y2;
    auto corner = [&](int c, Int8& cx, Int8& cy) {
        Long4 low, high;
        auto pair = [xy](std::size_t i) {
            std::int64_t both;
            std::memcpy(&both, xy + 2 * i, sizeof(both));
            return both;
        };
        for (int k = 0; k < 4; ++k)
            low[k] = pair(indices[3 * k + c]), high[k] = pair(indices[3 * (k + 4) + c]);
        Int8 l, h;
        std::memcpy(&l, &low, sizeof(l));
        std::memcpy(&h, &high, sizeof(h));
        cx = __builtin_shufflevector(l, h, 0, 2, 4, 6, 8, 10, 12, 14);
        cy = __builtin_shufflevector(l, h, 1, 3, 5, 7, 9, 11, 13, 15);
    };
    corner(0, x0, y0);
    corner(1, x1, y1);
    corner(2, x2, y2);
    const Int8 dx1 = x1 - x0, dy1 = y1 - y0, dx2 = x2 - x0, dy2 = y2 - y0;
    // Twice the signed areas. With every difference within +-2^15 (128 pixels) the products
    // stay within 2^30 and the area within 32 bits; beyond, doubles hold it exactly.
    const Int8 offset = (dx1 + 0x8000) | (dy1 + 0x8000) | (dx2 + 0x8000) | (dy2 + 0x8000);
    std::int32_t outside = 0;
    for (int k = 0; k < 8; ++k) outside |= offset[k];
    Int8 negative, positive;
    std::int64_t area[8];
    if ((outside & ~0xFFFF) == 0) {
        const Int8 small = dx1 * dy2 - dx2 * dy1;
        negative = small < 0;
        positive = small > 0;
        for (int k = 0; k < 8; ++k) area[k] = small[k];
    } else {
        Double4 low, high;
        areaFour(dx1, dy2, dx2, dy1, 0, low);
        areaFour(dx1, dy2, dx2, dy1, 1, high);
        joinMasks(low < 0.0, high < 0.0, negative);
        joinMasks(low > 0.0, high > 0.0, positive);
        for (int k = 0; k < 4; ++k)
            area[k] = static_cast<std::int64_t>(low[k]),
            area[k + 4] = static_cast<std::int64_t>(high[k]);
    }
    // culled(): no area, or the winding the options cull.
    Int8 drawn = options.cull == Cull::CounterClockwise ? positive
                 : options.cull == Cull::Clockwise      ? negative
                                                        : positive | negative;

    // The bounds, as prepareTriangle finds them (the order of the corners does not matter).
    const Int8 leastX = x0 < x1 ? x0 : x1, mostX = x0 < x1 ? x1 : x0;
    const Int8 leastY = y0 < y1 ? y0 : y1, mostY = y0 < y1 ? y1 : y0;
    const Int8 left = -(-(leastX < x2 ? leastX : x2) >> kSubBits);
    const Int8 right = (mostX < x2 ? x2 : mostX) >> kSubBits;
    const Int8 top = -(-(leastY < y2 ? leastY : y2) >> kSubBits);
    const Int8 bottom = (mostY < y2 ? y2 : mostY) >> kSubBits;
    const Int8 minX = left < 0 ? 0 : left, maxX = right < width - 1 ? right : width - 1;
    const Int8 minY = top < 0 ? 0 : top, maxY = bottom < height - 1 ? bottom : height - 1;
    drawn &= (minX <= maxX) & (minY <= maxY);

    unsigned lanes = 0;
    for (int k = 0; k < 8; ++k) lanes |= (drawn[k] & 1u) << k;
    lanes &= (1u << count) - 1;
    int written = 0;
    while (lanes != 0) {
        const int k = __builtin_ctz(lanes);
        lanes &= lanes - 1;
        Triangle& t = out[written++];
        // The other winding is turned clockwise by swapping the last two corners.
        const std::uint32_t a = indices[3 * k], given1 = indices[3 * k + 1],
                            given2 = indices[3 * k + 2];
        const bool turn = negative[k] != 0;
        const std::uint32_t b = turn ? given2 : given1, c = turn ? given1 : given2;
        t.minX = minX[k], t.maxX = maxX[k], t.minY = minY[k], t.maxY = maxY[k];
        t.x[0] = xy[2 * a], t.x[1] = xy[2 * b], t.x[2] = xy[2 * c];
        t.y[0] = xy[2 * a + 1], t.y[1] = xy[2 * b + 1], t.y[2] = xy[2 * c + 1];
        // A vertex's Shade is its last six floats, in the same order.
        auto shade = [vertices](std::uint32_t i) {
            return reinterpret_cast<const unsigned char*>(&vertices[i]) + offsetof(Vertex, z);
        };
        std::memcpy(&t.v[0], shade(a), sizeof(Shade));
        std::memcpy(&t.v[1], shade(b), sizeof(Shade));
        std::memcpy(&t.v[2], shade(c), sizeof(Shade));
        t.area = area[k] < 0 ? -area[k] : area[k];
    }
    return written;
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

    makeEdges(p, s);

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
        if (values.color && target.drawPlane != nullptr) {
            std::fill(target.drawPlane + row + rect.left, target.drawPlane + row + rect.right,
                      kNoDraw);
            std::fill(target.sameAs + row + rect.left, target.sameAs + row + rect.right, kNoDraw);
        }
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
