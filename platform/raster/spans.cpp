#include "raster/spans.h"

#include <cstddef>
#include <cstring>

#include "raster/pixel.h"
#include "raster/target_clones.h"

namespace quenlith::raster {
namespace {

// Eight lanes of a span, for the wide loops below.
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
typedef std::uint32_t U8 __attribute__((vector_size(32)));

// A row's pixels as the walkers give them, and what every row routine needs at its left end.
struct Row {
    std::uint32_t* color;
    float* depth;  // null without a depth buffer
    int count;
    int x;                   // the column of the first pixel
    float z, r, g, b, a, q;  // r, g, b, a without flat shading, q with perspective only
};

// Walks the rows a worker owns from top to bottom and hands each non-empty one to row().
template <Shading S, class Walker, class RowRoutine>
__attribute__((always_inline)) inline void eachRow(const Target& t, const Setup& s, Walker& walks,
                                                   RowRoutine row) {
    // The shaded values' gradients side by side (z, r, g, b, a, q), so that each row's start
    // is one vector's arithmetic: per lane the very operations Gradient::at does.
    const F8 base = {s.z.base, s.r.base, s.g.base, s.b.base, s.a.base, s.q.base, 0, 0};
    const F8 dx = {s.z.dx, s.r.dx, s.g.dx, s.b.dx, s.a.dx, s.q.dx, 0, 0};
    const F8 dy = {s.z.dy, s.r.dy, s.g.dy, s.b.dy, s.a.dy, s.q.dy, 0, 0};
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
                 static_cast<int>(lo),
                 0,
                 0,
                 0,
                 0,
                 0,
                 0};
        if constexpr (S == Shading::Flat) {
            r.z = s.z.at(fx, fy);
        } else {
            const F8 start = base + fx * dx + fy * dy;
            r.z = start[0], r.r = start[1], r.g = start[2], r.b = start[3], r.a = start[4];
            if constexpr (S == Shading::Perspective) r.q = start[5];
        }
        row(r);
    }
}

// Calls eight(i, index, first, end) for windows of eight pixels over a row's span: lane k of a
// window is the span's pixel i + k (index[k] as a float), and only lanes [first, end) are the
// span's. The others lie elsewhere in the same row (before the span in a longer one's last window,
// which ends where the span does; around it in a span shorter than eight, whose window is shifted
// left at the row's right end) and must be written back as read: a row is one worker's, so that
// disturbs nobody. False, having done nothing, for a short span in a target narrower than
// eight: the caller's pixel-at-a-time loop draws it.
template <class Eight>
__attribute__((always_inline)) inline bool eachEight(const Row& row, int width, Eight eight) {
    // The span's pixel index at each lane of the window, as a float: whole numbers, exact
    // however they are reached.
    const F8 lane = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f};
    F8 index = lane;
    if (row.count >= 8) {
        // Whole windows while more than eight pixels are left, then the last eight, of which
        // those the windows before wrote are written back: no test of whether the span ends
        // on a window's end, whose answer followed nothing a predictor learns.
        int i = 0;
        for (; i + 8 < row.count; i += 8, index += 8.0f) eight(i, index, 0, 8);
        eight(row.count - 8, index - static_cast<float>(i - (row.count - 8)), i - (row.count - 8),
              8);
        return true;
    }
    if (width < 8) return false;
    const int start = std::min(row.x, width - 8) - row.x;
    eight(start, lane + static_cast<float>(start), -start, row.count - start);
    return true;
}

// Eight pixels under the default depth test: at lanes [first, end) where zs is no farther
// than the stored depth, the depth and the colour shade(stored colours, out) gives are
// written; every other lane is written back as it was read. Always inlined, so that it is
// built for each wide loop's processor (vectors by reference for the same reason).
template <class Shade>
__attribute__((always_inline)) inline void storeNearerEight(std::uint32_t* color, float* depth,
                                                            const F8& zs, int first, int end,
                                                            Shade shade) {
    const I8 lane = {0, 1, 2, 3, 4, 5, 6, 7};
    F8 stored;
    U8 dst, shaded;
    std::memcpy(&stored, depth, sizeof(stored));
    std::memcpy(&dst, color, sizeof(dst));
    const I8 pass = (zs <= stored) & (lane >= first) & (lane < end);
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
__attribute__((always_inline)) inline void solidSpan(const Row& row, int width, float dz,
                                                     std::uint32_t packed) {
    const U8 fill = U8{} + packed;
    if (eachEight(row, width, [&](int i, const F8& index, int first, int end) {
            storeNearerEight(row.color + i, row.depth + i, row.z + dz * index, first, end,
                             [&](const U8&, U8& out) { out = fill; });
        }))
        return;
    for (int i = 0; i < row.count; ++i) {
        const float zi = row.z + dz * static_cast<float>(i);
        if (zi <= row.depth[i]) {
            row.depth[i] = zi;
            row.color[i] = packed;
        }
    }
}

// An opaque Gouraud span under the default depth test, the commonest span of a lit sphere,
// eight pixels at a time. The colours step from pixel to pixel by repeated addition exactly
// as in the pixel loop (so the same floats round to the same bytes); the depth compare, the
// rounding to bytes and the stores go eight wide.
__attribute__((always_inline)) inline void gouraudSpan(const Row& row, int width, float dz,
                                                       float dr, float dg, float db) {
    float r = row.r, g = row.g, b = row.b;
    if (eachEight(row, width, [&](int i, const F8& index, int first, int end) {
            F8 rs = {}, gs = {}, bs = {};
            for (int k = first; k < end; ++k) {
                rs[k] = r, gs[k] = g, bs[k] = b;
                r += dr, g += dg, b += db;
            }
            storeNearerEight(row.color + i, row.depth + i, row.z + dz * index, first, end,
                             [&](const U8&, U8& out) { packOpaqueEight(rs, gs, bs, out); });
        }))
        return;
    const Options opaque;
    for (int i = 0; i < row.count; ++i) {
        const float zi = row.z + dz * static_cast<float>(i);
        if (zi <= row.depth[i]) {
            row.depth[i] = zi;
            row.color[i] =
                shade<BlendKind::Off>(toByte(r), toByte(g), toByte(b), 255, row.color[i], opaque);
        }
        r += dr, g += dg, b += db;
    }
}

// An opaque perspective-correct Gouraud span under the default depth test, eight pixels at a
// time. Pixel i's colour is (c + dc * i) / (q + dq * i) in both loops, so the bytes are the
// pixel loop's. (One reciprocal multiplied into the three would not give them.)
struct Perspective4 {
    float r, g, b, q;
};
__attribute__((always_inline)) inline void perspectiveSpan(const Row& row, int width, float dz,
                                                           Perspective4 d) {
    const Perspective4 at = {row.r, row.g, row.b, row.q};
    if (eachEight(row, width, [&](int i, const F8& index, int first, int end) {
            const F8 q = at.q + d.q * index;
            const F8 rs = (at.r + d.r * index) / q, gs = (at.g + d.g * index) / q,
                     bs = (at.b + d.b * index) / q;
            storeNearerEight(row.color + i, row.depth + i, row.z + dz * index, first, end,
                             [&](const U8&, U8& out) { packOpaqueEight(rs, gs, bs, out); });
        }))
        return;
    const Options opaque;
    for (int i = 0; i < row.count; ++i) {
        const float fi = static_cast<float>(i), zi = row.z + dz * fi;
        if (zi <= row.depth[i]) {
            row.depth[i] = zi;
            const float q = at.q + d.q * fi;
            row.color[i] =
                shade<BlendKind::Off>(toByte((at.r + d.r * fi) / q), toByte((at.g + d.g * fi) / q),
                                      toByte((at.b + d.b * fi) / q), 255, row.color[i], opaque);
        }
    }
}

// One colour blended over the target (source alpha, inverse source alpha) under the default
// depth test, eight pixels at a time: the fade overlay covers the screen with it. Integer
// arithmetic throughout, the same as shade<SrcAlphaInvSrcAlpha>, so the bytes are those of
// the pixel loop.
__attribute__((always_inline)) inline void blendSolidSpan(const Row& row, int width, float dz,
                                                          std::uint32_t r, std::uint32_t g,
                                                          std::uint32_t b, std::uint32_t a) {
    const U8 ia = U8{} + (255 - a);
    const U8 sr = U8{} + r * a, sg = U8{} + g * a, sb = U8{} + b * a;
    if (eachEight(row, width, [&](int i, const F8& index, int first, int end) {
            storeNearerEight(row.color + i, row.depth + i, row.z + dz * index, first, end,
                             [&](const U8& dst, U8& out) {
                                 // div255 of each channel's sum, as in the pixel loop.
                                 const U8 xr = sr + ((dst >> 16) & 0xFF) * ia + 128,
                                          xg = sg + ((dst >> 8) & 0xFF) * ia + 128,
                                          xb = sb + (dst & 0xFF) * ia + 128;
                                 out = 0xFF000000u | (((xr + (xr >> 8)) >> 8) << 16) |
                                       (((xg + (xg >> 8)) >> 8) << 8) | ((xb + (xb >> 8)) >> 8);
                             });
        }))
        return;
    const Options over;
    for (int i = 0; i < row.count; ++i) {
        const float zi = row.z + dz * static_cast<float>(i);
        if (zi <= row.depth[i]) {
            row.depth[i] = zi;
            row.color[i] = shade<BlendKind::SrcAlphaInvSrcAlpha>(r, g, b, a, row.color[i], over);
        }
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

// The pixel loop, the reference every other path is held to: each pixel does depth, colour
// and blend, one after another. One body for both kinds of states, so the bytes are the same
// whichever a row is drawn under.
// Plane, when not null, is the row's part of the inspection plane, where each pixel written
// gets `draw`, and same the row's part of the plane beside it (Target::sameAs): a pixel
// written gets the draw whose colour it kept, and one the depth test keeps by no more than
// kNearTie gets this draw where this draw would have given it the colour it has.
// Faces in one plane lose to each other by rounding, far less than that; weighing every pixel
// that fails, however far behind, cost a frame of much overdraw half again its time.
constexpr float kNearTie = 1.0f / 4096;
template <class States>
__attribute__((always_inline)) inline void pixelRow(const States& st, const Setup& s,
                                                    const FlatColour& c, Row row,
                                                    std::uint32_t* plane = nullptr,
                                                    std::uint32_t draw = 0,
                                                    std::uint32_t* same = nullptr) {
    std::uint32_t* color = row.color;
    float* depth = row.depth;
    for (int i = 0; i < row.count; ++i) {
        const float zi = row.z + s.z.dx * static_cast<float>(i);
        const bool passes = !st.depthTest || depthPasses(st.depthFunc, zi, depth[i]);
        if (passes || (plane != nullptr && same[i] == kNoDraw && zi - depth[i] <= kNearTie)) {
            if (passes && st.depthWrite) depth[i] = zi;
            std::uint32_t shaded;
            if (st.shading == Shading::Perspective) {
                const float fi = static_cast<float>(i), qi = row.q + s.q.dx * fi;
                shaded =
                    shade(st.blend, toByte((row.r + s.r.dx * fi) / qi),
                          toByte((row.g + s.g.dx * fi) / qi), toByte((row.b + s.b.dx * fi) / qi),
                          toByte((row.a + s.a.dx * fi) / qi), color[i], st.options);
            } else if (st.shading == Shading::Linear) {
                shaded = shade(st.blend, toByte(row.r), toByte(row.g), toByte(row.b), toByte(row.a),
                               color[i], st.options);
            } else {
                shaded = shade(st.blend, c.r, c.g, c.b, c.a, color[i], st.options);
            }
            // Where the colour stays, the draw that gave it (kNoDraw for a clear's).
            if (plane != nullptr && passes)
                same[i] = shaded == color[i] ? plane[i] : kNoDraw, plane[i] = draw;
            if (plane != nullptr && !passes && shaded == color[i]) same[i] = draw;
            if (passes) color[i] = shaded;
        }
        if (st.shading == Shading::Linear)
            row.r += s.r.dx, row.g += s.g.dx, row.b += s.b.dx, row.a += s.a.dx;
    }
}

// The reference's rows, built once for any state.
__attribute__((noinline)) void referenceRow(const AnyStates& st, const Setup& s,
                                            const FlatColour& c, const Row& row,
                                            std::uint32_t* plane, std::uint32_t draw,
                                            std::uint32_t* same) {
    pixelRow(st, s, c, row, plane, draw, same);
}

template <class Walker>
void referenceRows(const Target& t, const Setup& s, const Options& o, BlendKind blend,
                   Shading shading, Walker& walks) {
    const bool depthTest = o.depthTest && t.depth != nullptr;
    const AnyStates st = {depthTest, o.depthFunc, depthTest && o.depthWrite, blend, shading, o};
    const FlatColour c(s);
    auto row = [&](const Row& r) {
        const std::ptrdiff_t at = r.color - t.color;
        std::uint32_t* plane = t.drawPlane != nullptr ? t.drawPlane + at : nullptr;
        referenceRow(st, s, c, r, plane, t.draw, plane != nullptr ? t.sameAs + at : nullptr);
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

// The fast paths' rows, every routine inlined: built for each processor with the walker.
template <class Walker>
__attribute__((always_inline)) inline void fastRows(const Target& t, const Setup& s,
                                                    const Options& o, SpanPath path,
                                                    Walker& walks) {
    const int width = t.width;
    switch (path) {
        case SpanPath::SolidEight: {
            const FlatColour c(s);
            const std::uint32_t packed = shade<BlendKind::Off>(c.r, c.g, c.b, c.a, 0, o);
            return eachRow<Shading::Flat>(
                t, s, walks, [&](const Row& row) { solidSpan(row, width, s.z.dx, packed); });
        }
        case SpanPath::GouraudEight:
            return eachRow<Shading::Linear>(t, s, walks, [&](const Row& row) {
                gouraudSpan(row, width, s.z.dx, s.r.dx, s.g.dx, s.b.dx);
            });
        case SpanPath::PerspectiveEight:
            return eachRow<Shading::Perspective>(t, s, walks, [&](const Row& row) {
                perspectiveSpan(row, width, s.z.dx, {s.r.dx, s.g.dx, s.b.dx, s.q.dx});
            });
        case SpanPath::OverSolidEight: {
            const FlatColour c(s);
            return eachRow<Shading::Flat>(t, s, walks, [&](const Row& row) {
                blendSolidSpan(row, width, s.z.dx, c.r, c.g, c.b, c.a);
            });
        }
        case SpanPath::Reference:
            return;
    }
}

// A fast path's triangle by how its rows are found (RowFinder, spans.h says when each is
// taken). Each is flattened, every call in it inlined: a routine left out of line would be built
// for the default processor alone, whichever clone called it. A triangle this narrow has its rows
// found column by column, as the pixel loop finds them: for so few columns the wide test's set-up
// cost more than it saved (a frame of the tiny objects' stage).
constexpr std::int64_t kDirectColumns = 2;

template <int Lanes, class L>
__attribute__((always_inline)) inline void fastNarrow(const Target& t, const Setup& s,
                                                      const Options& o, SpanPath path) {
    WideSpans<Lanes, L> spans(s);
    fastRows(t, s, o, path, spans);
}
QUENLITH_AVX2_CLONES_FLATTENED void fastNarrowEight(const Target& t, const Setup& s,
                                                    const Options& o, SpanPath path) {
    fastNarrow<8, Lanes64>(t, s, o, path);
}
QUENLITH_AVX2_CLONES_FLATTENED void fastNarrowSixteen(const Target& t, const Setup& s,
                                                      const Options& o, SpanPath path) {
    fastNarrow<16, Lanes64>(t, s, o, path);
}
QUENLITH_AVX2_CLONES_FLATTENED void fastSmallEight(const Target& t, const Setup& s,
                                                   const Options& o, SpanPath path) {
    fastNarrow<8, Lanes32>(t, s, o, path);
}
QUENLITH_AVX2_CLONES_FLATTENED void fastSmallSixteen(const Target& t, const Setup& s,
                                                     const Options& o, SpanPath path) {
    fastNarrow<16, Lanes32>(t, s, o, path);
}
QUENLITH_AVX2_CLONES_FLATTENED void fastDirect(const Target& t, const Setup& s, const Options& o,
                                               SpanPath path) {
    DirectSpans spans(s);
    fastRows(t, s, o, path, spans);
}
QUENLITH_AVX2_CLONES_FLATTENED void fastWalked(const Target& t, const Setup& s, const Options& o,
                                               SpanPath path) {
    EdgeWalks walks(s);
    fastRows(t, s, o, path, walks);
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

RowFinder rowFinderFor(const Setup& s) {
    const std::int64_t columns = s.maxX - s.minX + 1;
    if (columns <= kDirectColumns) return RowFinder::Direct;
    if (columns <= 8) return edgesFitLanes32(s, 8) ? RowFinder::Lanes32x8 : RowFinder::Lanes64x8;
    if (columns <= kNarrowColumns)
        return edgesFitLanes32(s, 16) ? RowFinder::Lanes32x16 : RowFinder::Lanes64x16;
    return RowFinder::Walked;
}

void fillTriangle(const Target& target, const Setup& s, const Options& options, Shading shading,
                  BlendKind blend) {
    const SpanPath path = choosePath(target, options, shading, blend);
    if (path != SpanPath::Reference) {
        switch (rowFinderFor(s)) {
            case RowFinder::Direct:
                return fastDirect(target, s, options, path);
            case RowFinder::Lanes32x8:
                return fastSmallEight(target, s, options, path);
            case RowFinder::Lanes64x8:
                return fastNarrowEight(target, s, options, path);
            case RowFinder::Lanes32x16:
                return fastSmallSixteen(target, s, options, path);
            case RowFinder::Lanes64x16:
                return fastNarrowSixteen(target, s, options, path);
            case RowFinder::Walked:
                return fastWalked(target, s, options, path);
        }
    }
    if (s.maxX - s.minX + 1 <= kNarrowColumns) {
        DirectSpans spans(s);
        referenceRows(target, s, options, blend, shading, spans);
    } else {
        EdgeWalks walks(s);
        referenceRows(target, s, options, blend, shading, walks);
    }
}

}  // namespace quenlith::raster
