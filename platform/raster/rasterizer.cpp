#include "raster/rasterizer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

#include "raster/pixel.h"
#include "raster/target_clones.h"

namespace quenlith::raster {
namespace {

// Sub-pixel precision: vertices snap to 1/256 pixel, so edge functions are exact integers
// (64-bit: coordinates up to +-8192 pixels give products below 2^43).
constexpr int kSubBits = 8;
constexpr std::int64_t kSub = 1 << kSubBits;

// floor(a / b) for b > 0. A 64-bit integer division is slow; a double one, corrected by
// one step either way, is exact for the magnitudes here (below 2^53).
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    auto q = static_cast<std::int64_t>(static_cast<double>(a) / static_cast<double>(b));
    if (q * b > a)
        --q;
    else if ((q + 1) * b <= a)
        ++q;
    return q;
}
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return -floorDiv(-a, b);
}

struct Point {
    std::int64_t x, y;
};

// One edge a -> b of a triangle wound so that its inside is where every edge is >= 0.
struct Edge {
    std::int64_t stepX;     // change per pixel to the right
    std::int64_t stepY;     // change per pixel down
    std::int64_t atOrigin;  // value at pixel (0, 0), bias included
};

Edge makeEdge(Point a, Point b) {
    const std::int64_t dx = b.x - a.x;
    const std::int64_t dy = b.y - a.y;
    // Fill rule: a pixel centre exactly on an edge belongs to the triangle only when the
    // edge is a top edge (horizontal, inside below) or a left edge (inside to its right).
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    Edge e;
    e.stepX = -dy * kSub;
    e.stepY = dx * kSub;
    e.atOrigin = dx * (0 - a.y) - dy * (0 - a.x) + (topLeft ? 0 : -1);
    return e;
}

// Where one edge bounds the rows of a triangle, walked from row to row with integers only:
// the edge's value at column lo0 + k is value + k * stepX, and each row adds stepY.
// For stepX > 0 the edge bounds on the left (first k with a value >= 0), for stepX < 0 on
// the right (last such k); a horizontal edge (stepX 0) lets a row in or not at all.
//
// Example, on a made-up scale with unit = |stepX| = 2: a left edge whose value at lo0 is -5
// in the first row starts at k = ceil(5 / 2) = 3, rest = -5 + 3 * 2 = 1. With stepY = -1
// (the edge moves right half a column a row): wholeStep = floor(-1 / 2) = -1, restStep =
// -1 + 2 = 1, kStep = 1, kCarry = -1. Next row (value -6): rest 2 reaches unit, so rest 0
// and k = 3 + 1 - 1 = 3, and indeed -6 + 3 * 2 = 0 >= 0. The row after (value -7): rest 1,
// k = 4: -7 + 4 * 2 = 1 >= 0 while k = 3 would give -1.
// tests/platform/raster/edge_walk_test.cpp holds the walk against the edge functions.
// Left uninitialised until constructed from an edge: EdgeWalks holds nine of them and uses
// only three, and zeroing the rest cost more than the walk of a small triangle.
struct EdgeWalk {
    int kind;            // +1 left, -1 right, 0 horizontal
    std::int64_t k;      // the bounding column offset in this row
    std::int64_t rest;   // value + k * stepX (left) or value - k * |stepX| (right), in [0, |stepX|)
    std::int64_t value;  // horizontal edges only: the value itself
    std::int64_t stepY;
    std::int64_t unit, wholeStep, restStep;  // |stepX|; stepY = wholeStep * unit + restStep
    std::int64_t kStep, kCarry;  // how k moves a row down: a left bound left, a right one right

    EdgeWalk() {}  // NOLINT: deliberately uninitialised
    EdgeWalk(const Edge& e, std::int64_t valueAtFirst) {
        kind = e.stepX > 0 ? 1 : e.stepX < 0 ? -1 : 0;
        value = valueAtFirst;
        stepY = e.stepY;
        unit = e.stepX > 0 ? e.stepX : -e.stepX;
        k = rest = wholeStep = restStep = kStep = kCarry = 0;
        if (kind == 0) return;
        wholeStep = floorDiv(e.stepY, unit);
        restStep = e.stepY - wholeStep * unit;
        kStep = kind > 0 ? -wholeStep : wholeStep;
        kCarry = kind > 0 ? -1 : 1;
        if (kind > 0) {
            k = ceilDiv(-valueAtFirst, unit);
            rest = valueAtFirst + k * unit;
        } else {
            k = floorDiv(valueAtFirst, unit);
            rest = valueAtFirst - k * unit;
        }
    }

    // As many nextRow calls as rows, at the cost of one division.
    void advance(std::int64_t rows) {
        if (kind == 0) {
            value += rows * stepY;
            return;
        }
        rest += rows * restStep;
        const std::int64_t carry = rest / unit;
        rest -= carry * unit;
        k += rows * kStep + carry * kCarry;
    }

    void nextRow() {
        rest += restStep;
        k += kStep;
        if (rest >= unit) {
            rest -= unit;
            k += kCarry;
        }
    }
};

struct Setup;

// A triangle's edges sorted by the side they bound, walked row by row.
struct EdgeWalks {
    EdgeWalk left[3], right[3], flat[3];
    int lefts = 0, rights = 0, flats = 0;

    EdgeWalks(const Setup& s);

    // The row's span within [lo, hi] (empty when lo > hi); then steps to the next row.
    void row(std::int64_t lo0, std::int64_t* lo, std::int64_t* hi) {
        for (int i = 0; i < lefts; ++i) *lo = std::max(*lo, lo0 + left[i].k), left[i].nextRow();
        for (int i = 0; i < rights; ++i) *hi = std::min(*hi, lo0 + right[i].k), right[i].nextRow();
        for (int i = 0; i < flats; ++i) {
            if (flat[i].value < 0) *hi = *lo - 1;
            flat[i].value += flat[i].stepY;
        }
    }

    void advance(std::int64_t rows) {
        for (int i = 0; i < lefts; ++i) left[i].advance(rows);
        for (int i = 0; i < rights; ++i) right[i].advance(rows);
        for (int i = 0; i < flats; ++i) flat[i].advance(rows);
    }
};

struct Gradient {
    float base;  // value at pixel (0, 0)
    float dx, dy;
    float at(float px, float py) const { return base + px * dx + py * dy; }
};

Gradient makeGradient(const float p[3][2], float a0, float a1, float a2, float inverseArea) {
    const float e1x = p[1][0] - p[0][0], e1y = p[1][1] - p[0][1];
    const float e2x = p[2][0] - p[0][0], e2y = p[2][1] - p[0][1];
    Gradient g;
    g.dx = ((a1 - a0) * e2y - (a2 - a0) * e1y) * inverseArea;
    g.dy = ((a2 - a0) * e1x - (a1 - a0) * e2x) * inverseArea;
    g.base = a0 - p[0][0] * g.dx - p[0][1] * g.dy;
    return g;
}

struct Setup {
    Rows rows;
    Edge edges[3];
    Gradient z, r, g, b, a;  // colours times q when perspective-correct
    Gradient q;
    std::int64_t minX, maxX, minY, maxY;
};

EdgeWalks::EdgeWalks(const Setup& s) {
    for (const Edge& e : s.edges) {
        const EdgeWalk walk(e, e.atOrigin + e.stepY * s.minY + e.stepX * s.minX);
        if (walk.kind > 0) {
            left[lefts++] = walk;
        } else if (walk.kind < 0) {
            right[rights++] = walk;
        } else {
            flat[flats++] = walk;
        }
    }
}

// Narrow triangles (most of a small or far object's) find each row's span from the edge
// functions themselves: for a few columns that costs less than setting up the walk, whose
// divisions dominated such triangles. The pixels inside a row are the same either way.
constexpr std::int64_t kNarrowColumns = 16;

struct DirectSpans {
    std::int64_t value[3];  // each edge's value at (minX, the current row)
    std::int64_t stepX[3], stepY[3];

    explicit DirectSpans(const Setup& s);

    void row(std::int64_t lo0, std::int64_t* lo, std::int64_t* hi) {
        std::int64_t first = *hi + 1, last = *lo - 1;
        for (std::int64_t k = 0, x = lo0; x <= *hi; ++k, ++x) {
            if (value[0] + k * stepX[0] >= 0 && value[1] + k * stepX[1] >= 0 &&
                value[2] + k * stepX[2] >= 0) {
                first = std::min(first, x);
                last = x;
            }
        }
        *lo = first, *hi = last;
        for (int i = 0; i < 3; ++i) value[i] += stepY[i];
    }

    void advance(std::int64_t rows) {
        for (int i = 0; i < 3; ++i) value[i] += rows * stepY[i];
    }
};

DirectSpans::DirectSpans(const Setup& s) {
    for (int i = 0; i < 3; ++i) {
        const Edge& e = s.edges[i];
        value[i] = e.atOrigin + e.stepY * s.minY + e.stepX * s.minX;
        stepX[i] = e.stepX, stepY[i] = e.stepY;
    }
}

// Eight lanes of a span, for the wide loops below.
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
typedef std::uint32_t U8 __attribute__((vector_size(32)));

// Eight pixels under the default depth test: where zs is no farther than the stored depth,
// the depth and the colour shade(stored colours, out) gives are written. Always inlined, so
// that it is built for each wide loop's processor (vectors by reference for the same reason).
template <class Shade>
__attribute__((always_inline)) inline void storeNearerEight(std::uint32_t* color, float* depth,
                                                            const F8& zs, Shade shade) {
    F8 stored;
    U8 dst, shaded;
    std::memcpy(&stored, depth, sizeof(stored));
    std::memcpy(&dst, color, sizeof(dst));
    const I8 pass = zs <= stored;
    shade(dst, shaded);
    const F8 newDepth = pass ? zs : stored;
    const U8 newColour = pass ? shaded : dst;
    std::memcpy(depth, &newDepth, sizeof(newDepth));
    std::memcpy(color, &newColour, sizeof(newColour));
}

// Eight opaque pixels from their channels, each rounded as toByte rounds it (the cast
// truncates, as the pixel loop's does). Always inlined, as storeNearerEight is.
__attribute__((always_inline)) inline void packOpaqueEight(const F8& r, const F8& g, const F8& b,
                                                           U8& out) {
    auto toBytes = [](const F8& v, I8& bytes) {
        I8 i = __builtin_convertvector(v + 0.5f, I8);
        i = i < 0 ? 0 : i;
        bytes = i > 255 ? 255 : i;
    };
    I8 rb, gb, bb;
    toBytes(r, rb), toBytes(g, gb), toBytes(b, bb);
    out = 0xFF000000u | (U8)((rb << 16) | (gb << 8) | bb);
}

// The commonest span of all, one opaque colour under the default depth test, eight pixels
// at a time (in one AVX2 register where the processor has it, else in two SSE ones). Depth
// at pixel i of a span is z + dz * i in every loop, so this gives the same bytes as the
// pixel loop whichever way it runs.
QUENLITH_AVX2_CLONES
void fillSolidSpan(std::uint32_t* color, float* depth, int count, float z, float dz,
                   std::uint32_t packed) {
    const U8 fill = U8{} + packed;
    F8 index = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    int i = 0;
    for (; i + 8 <= count; i += 8, index += 8.0f)
        storeNearerEight(color + i, depth + i, z + dz * index,
                         [&](const U8&, U8& out) { out = fill; });
    for (; i < count; ++i) {
        const float zi = z + dz * static_cast<float>(i);
        if (zi <= depth[i]) {
            depth[i] = zi;
            color[i] = packed;
        }
    }
}

// An opaque Gouraud span under the default depth test, the commonest span of a lit sphere,
// eight pixels at a time. The colours step from pixel to pixel by repeated addition exactly
// as in the pixel loop (so the same floats round to the same bytes); the depth compare, the
// rounding to bytes and the stores go eight wide.
QUENLITH_AVX2_CLONES
void gouraudSpan(std::uint32_t* color, float* depth, int count, float z, float dz, float r, float g,
                 float b, float dr, float dg, float db) {
    F8 index = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    int i = 0;
    for (; i + 8 <= count; i += 8, index += 8.0f) {
        F8 rs, gs, bs;
        for (int k = 0; k < 8; ++k) {
            rs[k] = r, gs[k] = g, bs[k] = b;
            r += dr, g += dg, b += db;
        }
        storeNearerEight(color + i, depth + i, z + dz * index,
                         [&](const U8&, U8& out) { packOpaqueEight(rs, gs, bs, out); });
    }
    const Options opaque;
    for (; i < count; ++i) {
        const float zi = z + dz * static_cast<float>(i);
        if (zi <= depth[i]) {
            depth[i] = zi;
            color[i] =
                shade<BlendKind::Off>(toByte(r), toByte(g), toByte(b), 255, color[i], opaque);
        }
        r += dr, g += dg, b += db;
    }
}

enum class Shading { Flat, Linear, Perspective };

// An opaque perspective-correct Gouraud span under the default depth test, eight pixels at a
// time. Pixel i's colour is (c + dc * i) / (q + dq * i) in both loops, so the bytes are the
// pixel loop's.
struct Perspective4 {
    float r, g, b, q;
};
QUENLITH_AVX2_CLONES
void perspectiveSpan(std::uint32_t* color, float* depth, int count, float z, float dz,
                     Perspective4 at, Perspective4 d) {
    F8 index = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    int i = 0;
    for (; i + 8 <= count; i += 8, index += 8.0f) {
        const F8 q = at.q + d.q * index;
        const F8 rs = (at.r + d.r * index) / q, gs = (at.g + d.g * index) / q,
                 bs = (at.b + d.b * index) / q;
        storeNearerEight(color + i, depth + i, z + dz * index,
                         [&](const U8&, U8& out) { packOpaqueEight(rs, gs, bs, out); });
    }
    const Options opaque;
    for (; i < count; ++i) {
        const float fi = static_cast<float>(i), zi = z + dz * fi;
        if (zi <= depth[i]) {
            depth[i] = zi;
            const float q = at.q + d.q * fi;
            color[i] =
                shade<BlendKind::Off>(toByte((at.r + d.r * fi) / q), toByte((at.g + d.g * fi) / q),
                                      toByte((at.b + d.b * fi) / q), 255, color[i], opaque);
        }
    }
}

// One colour blended over the target (source alpha, inverse source alpha) under the default
// depth test, eight pixels at a time: the fade overlay covers the screen with it. Integer
// arithmetic throughout, the same as shade<SrcAlphaInvSrcAlpha>, so the bytes are those of
// the pixel loop.
QUENLITH_AVX2_CLONES
void blendSolidSpan(std::uint32_t* color, float* depth, int count, float z, float dz,
                    std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    const U8 ia = U8{} + (255 - a);
    const U8 sr = U8{} + r * a, sg = U8{} + g * a, sb = U8{} + b * a;
    F8 index = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    int i = 0;
    for (; i + 8 <= count; i += 8, index += 8.0f) {
        storeNearerEight(color + i, depth + i, z + dz * index, [&](const U8& dst, U8& out) {
            // div255 of each channel's sum, as in the pixel loop.
            const U8 xr = sr + ((dst >> 16) & 0xFF) * ia + 128,
                     xg = sg + ((dst >> 8) & 0xFF) * ia + 128, xb = sb + (dst & 0xFF) * ia + 128;
            out = 0xFF000000u | (((xr + (xr >> 8)) >> 8) << 16) | (((xg + (xg >> 8)) >> 8) << 8) |
                  ((xb + (xb >> 8)) >> 8);
        });
    }
    const Options over;
    for (; i < count; ++i) {
        const float zi = z + dz * static_cast<float>(i);
        if (zi <= depth[i]) {
            depth[i] = zi;
            color[i] = shade<BlendKind::SrcAlphaInvSrcAlpha>(r, g, b, a, color[i], over);
        }
    }
}

// The pixel loop: spans come from the edges, so each pixel does only depth, colour and blend.
// A triangle of one colour (a flat face, or any face of a box) skips the colour interpolation.
template <DepthFunc F, bool DepthWrite, BlendKind B, Shading S, class Spans>
void fillRows(const Target& t, const Setup& s, const Options& options, Spans& walks) {
    constexpr bool Gouraud = S != Shading::Flat;
    const std::uint32_t r0 = toByte(s.r.base), g0 = toByte(s.g.base), b0 = toByte(s.b.base),
                        a0 = toByte(s.a.base);
    RowCursor cursor(s.rows, s.minY);
    for (std::int64_t y = s.minY; y <= s.maxY; ++y, cursor.next()) {
        if (const int skipped = cursor.skipToOwned()) {
            // Rows of other workers: step the edges over them at once.
            y += skipped;
            if (y > s.maxY) break;
            walks.advance(skipped);
        }
        std::int64_t lo = s.minX, hi = s.maxX;
        walks.row(s.minX, &lo, &hi);
        if (lo > hi) continue;
        const float fx = static_cast<float>(lo), fy = static_cast<float>(y);
        float z = s.z.at(fx, fy);
        float r = 0, g = 0, b = 0, a = 0, q = 0;
        if constexpr (Gouraud)
            r = s.r.at(fx, fy), g = s.g.at(fx, fy), b = s.b.at(fx, fy), a = s.a.at(fx, fy);
        if constexpr (S == Shading::Perspective) q = s.q.at(fx, fy);
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width);
        std::uint32_t* color = t.color + row + lo;
        float* depth = t.depth != nullptr ? t.depth + row + lo : nullptr;
        const int count = static_cast<int>(hi - lo + 1);
        if constexpr (!Gouraud && B == BlendKind::Off && F == DepthFunc::LessEqual && DepthWrite) {
            fillSolidSpan(color, depth, count, z, s.z.dx,
                          shade<BlendKind::Off>(r0, g0, b0, a0, 0, options));
            continue;
        }
        if constexpr (S == Shading::Linear && B == BlendKind::Off && F == DepthFunc::LessEqual &&
                      DepthWrite) {
            if (count >= 8) {
                gouraudSpan(color, depth, count, z, s.z.dx, r, g, b, s.r.dx, s.g.dx, s.b.dx);
                continue;
            }
        }
        if constexpr (S == Shading::Perspective && B == BlendKind::Off &&
                      F == DepthFunc::LessEqual && DepthWrite) {
            if (count >= 8) {
                perspectiveSpan(color, depth, count, z, s.z.dx, {r, g, b, q},
                                {s.r.dx, s.g.dx, s.b.dx, s.q.dx});
                continue;
            }
        }
        if constexpr (!Gouraud && B == BlendKind::SrcAlphaInvSrcAlpha &&
                      F == DepthFunc::LessEqual && DepthWrite) {
            blendSolidSpan(color, depth, count, z, s.z.dx, r0, g0, b0, a0);
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const float zi = z + s.z.dx * static_cast<float>(i);
            bool draw = true;
            if constexpr (F != DepthFunc::Always) draw = depthPasses<F>(zi, depth[i]);
            if (draw) {
                if constexpr (DepthWrite) depth[i] = zi;
                if constexpr (S == Shading::Perspective) {
                    const float fi = static_cast<float>(i), qi = q + s.q.dx * fi;
                    color[i] =
                        shade<B>(toByte((r + s.r.dx * fi) / qi), toByte((g + s.g.dx * fi) / qi),
                                 toByte((b + s.b.dx * fi) / qi), toByte((a + s.a.dx * fi) / qi),
                                 color[i], options);
                } else if constexpr (Gouraud) {
                    color[i] =
                        shade<B>(toByte(r), toByte(g), toByte(b), toByte(a), color[i], options);
                } else {
                    color[i] = shade<B>(r0, g0, b0, a0, color[i], options);
                }
            }
            if constexpr (S == Shading::Linear) r += s.r.dx, g += s.g.dx, b += s.b.dx, a += s.a.dx;
        }
    }
}

template <DepthFunc F, bool DepthWrite, BlendKind B, Shading S>
void fill(const Target& t, const Setup& s, const Options& options) {
    if (s.maxX - s.minX < kNarrowColumns) {
        DirectSpans spans(s);
        fillRows<F, DepthWrite, B, S>(t, s, options, spans);
    } else {
        EdgeWalks walks(s);
        fillRows<F, DepthWrite, B, S>(t, s, options, walks);
    }
}

template <DepthFunc F, bool DepthWrite, BlendKind B>
void fillWithShading(const Target& t, const Setup& s, const Options& o, Shading shading) {
    switch (shading) {
        case Shading::Flat:
            return fill<F, DepthWrite, B, Shading::Flat>(t, s, o);
        case Shading::Linear:
            return fill<F, DepthWrite, B, Shading::Linear>(t, s, o);
        case Shading::Perspective:
            return fill<F, DepthWrite, B, Shading::Perspective>(t, s, o);
    }
}

template <DepthFunc F, bool DepthWrite>
void fillWithBlend(const Target& t, const Setup& s, const Options& o, Shading gouraud,
                   bool opaque) {
    if (!o.blend) {
        fillWithShading<F, DepthWrite, BlendKind::Off>(t, s, o, gouraud);
    } else if (o.source == Factor::SrcAlpha && o.destination == Factor::InvSrcAlpha) {
        // Over-blending at alpha 255 gives the source exactly: no need to read the target.
        if (opaque) {
            fillWithShading<F, DepthWrite, BlendKind::Off>(t, s, o, gouraud);
        } else {
            fillWithShading<F, DepthWrite, BlendKind::SrcAlphaInvSrcAlpha>(t, s, o, gouraud);
        }
    } else {
        fillWithShading<F, DepthWrite, BlendKind::Generic>(t, s, o, gouraud);
    }
}

template <bool DepthWrite>
void fillWithDepth(const Target& t, const Setup& s, const Options& o, DepthFunc f, Shading gouraud,
                   bool opaque) {
    switch (f) {
        case DepthFunc::Never:
            return;
        case DepthFunc::Less:
            return fillWithBlend<DepthFunc::Less, DepthWrite>(t, s, o, gouraud, opaque);
        case DepthFunc::Equal:
            return fillWithBlend<DepthFunc::Equal, DepthWrite>(t, s, o, gouraud, opaque);
        case DepthFunc::LessEqual:
            return fillWithBlend<DepthFunc::LessEqual, DepthWrite>(t, s, o, gouraud, opaque);
        case DepthFunc::Greater:
            return fillWithBlend<DepthFunc::Greater, DepthWrite>(t, s, o, gouraud, opaque);
        case DepthFunc::NotEqual:
            return fillWithBlend<DepthFunc::NotEqual, DepthWrite>(t, s, o, gouraud, opaque);
        case DepthFunc::GreaterEqual:
            return fillWithBlend<DepthFunc::GreaterEqual, DepthWrite>(t, s, o, gouraud, opaque);
        case DepthFunc::Always:
            return fillWithBlend<DepthFunc::Always, DepthWrite>(t, s, o, gouraud, opaque);
    }
}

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

}  // namespace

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
    const bool sameColour = v[0].r == v[1].r && v[0].r == v[2].r && v[0].g == v[1].g &&
                            v[0].g == v[2].g && v[0].b == v[1].b && v[0].b == v[2].b &&
                            v[0].a == v[1].a && v[0].a == v[2].a;
    const bool gouraud = !options.flat && !sameColour;
    // Colour is linear in screen space only where 1/w is: across a face tilted in depth it is
    // colour * q and q that are, so those are interpolated and divided at each pixel.
    const bool perspective = gouraud && !(v[0].q == v[1].q && v[0].q == v[2].q);
    const Shading shading = perspective ? Shading::Perspective
                            : gouraud   ? Shading::Linear
                                        : Shading::Flat;
    if (perspective) {
        const float q[3] = {v[0].q, v[1].q, v[2].q};
        s.q = makeGradient(fp, q[0], q[1], q[2], inverseArea);
        s.r = makeGradient(fp, v[0].r * q[0], v[1].r * q[1], v[2].r * q[2], inverseArea);
        s.g = makeGradient(fp, v[0].g * q[0], v[1].g * q[1], v[2].g * q[2], inverseArea);
        s.b = makeGradient(fp, v[0].b * q[0], v[1].b * q[1], v[2].b * q[2], inverseArea);
        s.a = options.blend
                  ? makeGradient(fp, v[0].a * q[0], v[1].a * q[1], v[2].a * q[2], inverseArea)
                  : Gradient{s.q.base * v[0].a, s.q.dx * v[0].a, s.q.dy * v[0].a};
    } else if (gouraud) {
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
    const bool opaque =
        options.flat ? toByte(v[0].a) == 255
                     : toByte(v[0].a) == 255 && toByte(v[1].a) == 255 && toByte(v[2].a) == 255;

    const bool depthWrite = depthTest && options.depthWrite;
    const DepthFunc f = depthTest ? options.depthFunc : DepthFunc::Always;
    if (depthWrite) {
        fillWithDepth<true>(target, s, options, f, shading, opaque);
        if (tiled) markTilesStale(*target.tiles, rows, s.minX, s.maxX, s.minY, s.maxY);
    } else {
        fillWithDepth<false>(target, s, options, f, shading, opaque);
    }
}

void clearRect(const Target& target, bool color, std::uint32_t argb, bool depth, float z, int left,
               int top, int right, int bottom, const Rows& rows) {
    depth = depth && target.depth != nullptr;
    const bool tiled = depth && target.tiles != nullptr;
    for (int y = top; y < bottom; ++y) {
        if (!rows.owns(y)) continue;
        const std::size_t row = static_cast<std::size_t>(y) * target.width;
        if (color) std::fill(target.color + row + left, target.color + row + right, argb);
        if (depth && !tiled) std::fill(target.depth + row + left, target.depth + row + right, z);
    }
    if (tiled)
        clearDepth(*target.tiles, target.depth, target.width, target.height, rows, left, top, right,
                   bottom, z);
}

void settleDepth(const Target& target) {
    if (target.depth != nullptr && target.tiles != nullptr)
        settleTiles(*target.tiles, target.depth, target.width, target.height, Rows(), 0,
                    target.width - 1, 0, target.height - 1);
}

}  // namespace quenlith::raster
