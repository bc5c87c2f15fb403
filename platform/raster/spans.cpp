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

}  // namespace

void fillTriangle(const Target& target, const Setup& s, const Options& options, Shading shading,
                  bool opaque) {
    const bool depthTest = options.depthTest && target.depth != nullptr;
    const DepthFunc f = depthTest ? options.depthFunc : DepthFunc::Always;
    if (depthTest && options.depthWrite) {
        fillWithDepth<true>(target, s, options, f, shading, opaque);
    } else {
        fillWithDepth<false>(target, s, options, f, shading, opaque);
    }
}

}  // namespace quenlith::raster
