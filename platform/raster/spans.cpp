#include "raster/spans.h"

#include <cstring>

#include "raster/pixel.h"
#include "raster/target_clones.h"

namespace quenlith::raster {
namespace {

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

// A row's pixels as the walkers give them, and what every row routine needs at its left end.
struct Row {
    std::uint32_t* color;
    float* depth;  // null without a depth buffer
    int count;
    float z, r, g, b, a, q;  // r, g, b, a without flat shading, q with perspective only
};

// Walks the rows a worker owns from top to bottom and hands each non-empty one to row().
template <Shading S, class Walker, class RowRoutine>
void eachRow(const Target& t, const Setup& s, Walker& walks, RowRoutine row) {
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
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                               static_cast<std::size_t>(lo);
        Row r = {t.color + at,
                 t.depth != nullptr ? t.depth + at : nullptr,
                 static_cast<int>(hi - lo + 1),
                 s.z.at(fx, fy),
                 0,
                 0,
                 0,
                 0,
                 0};
        if constexpr (S != Shading::Flat)
            r.r = s.r.at(fx, fy), r.g = s.g.at(fx, fy), r.b = s.b.at(fx, fy), r.a = s.a.at(fx, fy);
        if constexpr (S == Shading::Perspective) r.q = s.q.at(fx, fy);
        row(r);
    }
}

// The bytes of a one-colour triangle's colour.
struct FlatColour {
    std::uint32_t r, g, b, a;
    explicit FlatColour(const Setup& s)
        : r(toByte(s.r.base)), g(toByte(s.g.base)), b(toByte(s.b.base)), a(toByte(s.a.base)) {}
};

// The states of the pixel loop as the reference reads them: every one at run time.
struct AnyStates {
    bool depthTest;  // with a depth buffer
    DepthFunc depthFunc;
    bool depthWrite;  // with the test only
    BlendKind blend;
    Shading shading;
    const Options& options;  // the blend factors
};

// The states the Gouraud and perspective paths hand their short rows over in, fixed when
// the loop is built: the default depth test and no blend.
template <Shading S>
struct OpaqueNearerStates {
    static constexpr bool depthTest = true;
    static constexpr DepthFunc depthFunc = DepthFunc::LessEqual;
    static constexpr bool depthWrite = true;
    static constexpr BlendKind blend = BlendKind::Off;
    static constexpr Shading shading = S;
    const Options& options;
};

// The pixel loop, the reference every other path is held to: each pixel does depth, colour
// and blend, one after another. One body for both kinds of states, so the bytes are the same
// whichever a row is drawn under.
// Plane, when not null, is the row's part of the inspection plane, where each pixel written
// gets `draw`.
template <class States>
__attribute__((always_inline)) inline void pixelRow(const States& st, const Setup& s,
                                                    const FlatColour& c, Row row,
                                                    std::uint32_t* plane = nullptr,
                                                    std::uint32_t draw = 0) {
    std::uint32_t* color = row.color;
    float* depth = row.depth;
    for (int i = 0; i < row.count; ++i) {
        const float zi = row.z + s.z.dx * static_cast<float>(i);
        if (!st.depthTest || depthPasses(st.depthFunc, zi, depth[i])) {
            if (st.depthWrite) depth[i] = zi;
            if (st.shading == Shading::Perspective) {
                const float fi = static_cast<float>(i), qi = row.q + s.q.dx * fi;
                color[i] =
                    shade(st.blend, toByte((row.r + s.r.dx * fi) / qi),
                          toByte((row.g + s.g.dx * fi) / qi), toByte((row.b + s.b.dx * fi) / qi),
                          toByte((row.a + s.a.dx * fi) / qi), color[i], st.options);
            } else if (st.shading == Shading::Linear) {
                color[i] = shade(st.blend, toByte(row.r), toByte(row.g), toByte(row.b),
                                 toByte(row.a), color[i], st.options);
            } else {
                color[i] = shade(st.blend, c.r, c.g, c.b, c.a, color[i], st.options);
            }
            if (plane != nullptr) plane[i] = draw;
        }
        if (st.shading == Shading::Linear)
            row.r += s.r.dx, row.g += s.g.dx, row.b += s.b.dx, row.a += s.a.dx;
    }
}

// The reference's rows, built once for any state.
__attribute__((noinline)) void referenceRow(const AnyStates& st, const Setup& s,
                                            const FlatColour& c, const Row& row,
                                            std::uint32_t* plane, std::uint32_t draw) {
    pixelRow(st, s, c, row, plane, draw);
}

template <class Walker>
void referenceRows(const Target& t, const Setup& s, const Options& o, BlendKind blend,
                   Shading shading, Walker& walks) {
    const bool depthTest = o.depthTest && t.depth != nullptr;
    const AnyStates st = {depthTest, o.depthFunc, depthTest && o.depthWrite, blend, shading, o};
    const FlatColour c(s);
    auto row = [&](const Row& r) {
        std::uint32_t* plane = t.drawPlane != nullptr ? t.drawPlane + (r.color - t.color) : nullptr;
        referenceRow(st, s, c, r, plane, t.draw);
    };
    switch (shading) {
        case Shading::Flat:
            return eachRow<Shading::Flat>(t, s, walks, row);
        case Shading::Linear:
            return eachRow<Shading::Linear>(t, s, walks, row);
        case Shading::Perspective:
            return eachRow<Shading::Perspective>(t, s, walks, row);
    }
}

// Rows of the Gouraud and perspective paths shorter than this go to the pixel loop.
constexpr int kEight = 8;

template <class Walker>
void fillRows(const Target& t, const Setup& s, const Options& o, SpanPath path, BlendKind blend,
              Shading shading, Walker& walks) {
    const FlatColour c(s);
    switch (path) {
        case SpanPath::SolidEight:
            return eachRow<Shading::Flat>(t, s, walks, [&](const Row& row) {
                fillSolidSpan(row.color, row.depth, row.count, row.z, s.z.dx,
                              shade<BlendKind::Off>(c.r, c.g, c.b, c.a, 0, o));
            });
        case SpanPath::GouraudEight:
            return eachRow<Shading::Linear>(t, s, walks, [&](const Row& row) {
                if (row.count < kEight)
                    return pixelRow(OpaqueNearerStates<Shading::Linear>{o}, s, c, row);
                gouraudSpan(row.color, row.depth, row.count, row.z, s.z.dx, row.r, row.g, row.b,
                            s.r.dx, s.g.dx, s.b.dx);
            });
        case SpanPath::PerspectiveEight:
            return eachRow<Shading::Perspective>(t, s, walks, [&](const Row& row) {
                if (row.count < kEight)
                    return pixelRow(OpaqueNearerStates<Shading::Perspective>{o}, s, c, row);
                perspectiveSpan(row.color, row.depth, row.count, row.z, s.z.dx,
                                {row.r, row.g, row.b, row.q}, {s.r.dx, s.g.dx, s.b.dx, s.q.dx});
            });
        case SpanPath::OverSolidEight:
            return eachRow<Shading::Flat>(t, s, walks, [&](const Row& row) {
                blendSolidSpan(row.color, row.depth, row.count, row.z, s.z.dx, c.r, c.g, c.b, c.a);
            });
        case SpanPath::Reference:
            return referenceRows(t, s, o, blend, shading, walks);
    }
}

}  // namespace

BlendKind blendKind(const Options& options, bool opaque) {
    if (!options.blend) return BlendKind::Off;
    if (options.source == Factor::SrcAlpha && options.destination == Factor::InvSrcAlpha)
        // Over-blending at alpha 255 gives the source exactly: no need to read the target.
        return opaque ? BlendKind::Off : BlendKind::SrcAlphaInvSrcAlpha;
    return BlendKind::Generic;
}

SpanPath choosePath(const Target& target, const Options& options, Shading shading,
                    BlendKind blend) {
    const bool defaultDepth = options.depthTest && target.depth != nullptr && options.depthWrite &&
                              options.depthFunc == DepthFunc::LessEqual;
    if (target.referenceOnly || target.drawPlane != nullptr || !defaultDepth)
        return SpanPath::Reference;
    if (blend == BlendKind::Off) {
        switch (shading) {
            case Shading::Flat:
                return SpanPath::SolidEight;
            case Shading::Linear:
                return SpanPath::GouraudEight;
            case Shading::Perspective:
                return SpanPath::PerspectiveEight;
        }
    }
    if (blend == BlendKind::SrcAlphaInvSrcAlpha && shading == Shading::Flat)
        return SpanPath::OverSolidEight;
    return SpanPath::Reference;
}

void fillTriangle(const Target& target, const Setup& s, const Options& options, Shading shading,
                  BlendKind blend) {
    const SpanPath path = choosePath(target, options, shading, blend);
    if (s.maxX - s.minX < kNarrowColumns) {
        DirectSpans spans(s);
        fillRows(target, s, options, path, blend, shading, spans);
    } else {
        EdgeWalks walks(s);
        fillRows(target, s, options, path, blend, shading, walks);
    }
}

}  // namespace quenlith::raster
