// Glyph masks blended into the target: the font's sprite at depth 0, through the same
// depth compare as triangles.
#include <algorithm>
#include <type_traits>

#include "raster/pixel.h"
#include "raster/rasterizer.h"

namespace quenlith::raster {

namespace {

// With DepthTest, F is the compare each covered pixel makes at depth 0.
template <bool DepthTest, DepthFunc F>
void blendCoverage(const Target& target, bool depthWrite, int x, int y,
                   const std::uint8_t* coverage, int pitch, std::uint32_t color, int left, int top,
                   int right, int bottom, const Rows& rows) {
    const std::uint32_t alpha = color >> 24;
    const std::uint32_t r = (color >> 16) & 0xFF, g = (color >> 8) & 0xFF, b = color & 0xFF;
    const Options over;  // the blend below needs no factors
    RowCursor cursor(rows, top);
    for (int py = top; py < bottom; ++py, cursor.next()) {
        if (!cursor.owned()) continue;
        const std::uint8_t* mask = coverage + static_cast<std::size_t>(py - y) * pitch;
        const std::size_t row = static_cast<std::size_t>(py) * target.width;
        for (int px = left; px < right; ++px) {
            const std::uint32_t c = mask[px - x];
            if (c == 0) continue;  // the sprite's alpha test drops uncovered pixels
            if constexpr (DepthTest) {
                float& stored = target.depth[row + px];
                if (!depthPasses<F>(0.0f, stored)) continue;
                if (depthWrite) {
                    stored = 0.0f;
                    if (target.tiles != nullptr) markTileStale(*target.tiles, px, py);
                }
            }
            const std::uint32_t a = div255(c * alpha);
            target.color[row + px] =
                shade<BlendKind::SrcAlphaInvSrcAlpha>(r, g, b, a, target.color[row + px], over);
        }
    }
}

}  // namespace

void drawCoverage(const Target& target, const Options& depthOptions, int x, int y,
                  const std::uint8_t* coverage, int width, int height, int pitch,
                  std::uint32_t color, int clipLeft, int clipTop, int clipRight, int clipBottom,
                  const Rows& rows) {
    const int left = std::max({x, clipLeft, 0});
    const int top = std::max({y, clipTop, 0});
    const int right = std::min({x + width, clipRight, target.width});
    const int bottom = std::min({y + height, clipBottom, target.height});
    const bool depthTest = depthOptions.depthTest && target.depth != nullptr;
    const bool write = depthOptions.depthWrite;
    if (depthTest && target.tiles != nullptr && left < right && top < bottom)
        settleTiles(*target.tiles, target.depth, target.width, target.height, rows, left, right - 1,
                    top, bottom - 1);
    if (!depthTest) {
        blendCoverage<false, DepthFunc::Always>(target, write, x, y, coverage, pitch, color, left,
                                                top, right, bottom, rows);
        return;
    }
    auto blend = [&](auto compare) {
        blendCoverage<true, decltype(compare)::value>(target, write, x, y, coverage, pitch, color,
                                                      left, top, right, bottom, rows);
    };
    switch (depthOptions.depthFunc) {
        case DepthFunc::Never:
            return blend(std::integral_constant<DepthFunc, DepthFunc::Never>());
        case DepthFunc::Less:
            return blend(std::integral_constant<DepthFunc, DepthFunc::Less>());
        case DepthFunc::Equal:
            return blend(std::integral_constant<DepthFunc, DepthFunc::Equal>());
        case DepthFunc::LessEqual:
            return blend(std::integral_constant<DepthFunc, DepthFunc::LessEqual>());
        case DepthFunc::Greater:
            return blend(std::integral_constant<DepthFunc, DepthFunc::Greater>());
        case DepthFunc::NotEqual:
            return blend(std::integral_constant<DepthFunc, DepthFunc::NotEqual>());
        case DepthFunc::GreaterEqual:
            return blend(std::integral_constant<DepthFunc, DepthFunc::GreaterEqual>());
        case DepthFunc::Always:
            return blend(std::integral_constant<DepthFunc, DepthFunc::Always>());
    }
}

}  // namespace quenlith::raster
