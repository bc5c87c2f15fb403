// What every pixel write shares, inside the rasterizer: the depth compare, the byte a
// colour rounds to, and the blend.
#pragma once

#include <algorithm>
#include <cstdint>

#include "raster/rasterizer.h"

namespace quenlith::raster {

// x / 255 rounded to the nearest integer, exact for 0 <= x <= 255 * 255.
inline std::uint32_t div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Whether a pixel at depth z passes the compare against the depth stored there.
inline bool depthPasses(DepthFunc f, float z, float stored) {
    switch (f) {
        case DepthFunc::Never:
            return false;
        case DepthFunc::Less:
            return z < stored;
        case DepthFunc::Equal:
            return z == stored;
        case DepthFunc::LessEqual:
            return z <= stored;
        case DepthFunc::Greater:
            return z > stored;
        case DepthFunc::NotEqual:
            return z != stored;
        case DepthFunc::GreaterEqual:
            return z >= stored;
        case DepthFunc::Always:
            return true;
    }
    return true;
}

// What the blend does: nothing, source over (source alpha, inverse source alpha), or any
// other pair of factors (the options').
enum class BlendKind { Off, SrcAlphaInvSrcAlpha, Generic };

inline std::uint32_t toByte(float v) {
    const int i = static_cast<int>(v + 0.5f);
    return static_cast<std::uint32_t>(std::clamp(i, 0, 255));
}

inline std::uint32_t factorValue(Factor f, std::uint32_t sourceChannel, std::uint32_t sourceAlpha) {
    switch (f) {
        case Factor::Zero:
            return 0;
        case Factor::One:
            return 255;
        case Factor::SrcColor:
            return sourceChannel;
        case Factor::InvSrcColor:
            return 255 - sourceChannel;
        case Factor::SrcAlpha:
            return sourceAlpha;
        case Factor::InvSrcAlpha:
            return 255 - sourceAlpha;
    }
    return 255;
}

// The pixel a source colour (bytes) makes over the stored one dst.
template <BlendKind B>
inline std::uint32_t shade(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a,
                           std::uint32_t dst, const Options& options) {
    if constexpr (B == BlendKind::Off) {
        return 0xFF000000u | (r << 16) | (g << 8) | b;
    } else if constexpr (B == BlendKind::SrcAlphaInvSrcAlpha) {
        const std::uint32_t ia = 255 - a;
        const std::uint32_t dr = (dst >> 16) & 0xFF, dg = (dst >> 8) & 0xFF, db = dst & 0xFF;
        return 0xFF000000u | (div255(r * a + dr * ia) << 16) | (div255(g * a + dg * ia) << 8) |
               div255(b * a + db * ia);
    } else {
        const std::uint32_t src[3] = {r, g, b};
        const std::uint32_t d[3] = {(dst >> 16) & 0xFF, (dst >> 8) & 0xFF, dst & 0xFF};
        std::uint32_t out = 0xFF000000u;
        // One rounding, of the whole sum, as the source-over blend above: a sum of 255 * 255
        // or more is 255 (clamped before div255, which is exact only up to there).
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t sum = src[c] * factorValue(options.source, src[c], a) +
                                      d[c] * factorValue(options.destination, src[c], a);
            out |= div255(std::min<std::uint32_t>(sum, 255 * 255)) << (16 - 8 * c);
        }
        return out;
    }
}

// The same, for a blend known only at run time.
inline std::uint32_t shade(BlendKind kind, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                           std::uint32_t a, std::uint32_t dst, const Options& options) {
    switch (kind) {
        case BlendKind::Off:
            return shade<BlendKind::Off>(r, g, b, a, dst, options);
        case BlendKind::SrcAlphaInvSrcAlpha:
            return shade<BlendKind::SrcAlphaInvSrcAlpha>(r, g, b, a, dst, options);
        case BlendKind::Generic:
            return shade<BlendKind::Generic>(r, g, b, a, dst, options);
    }
    return dst;
}

}  // namespace quenlith::raster
