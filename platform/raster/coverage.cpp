// Glyph masks blended into the target: the font's sprite at depth 0, through the same
// depth compare as triangles.
#include <algorithm>

#include "raster/pixel.h"
#include "raster/rasterizer.h"

namespace quenlith::raster {

namespace {

// Area is the part of the mask to draw, already clipped; with depthTest each covered pixel
// is compared at depth 0.
void blendCoverage(const Target& target, const Options& depthOptions, bool depthTest,
                   const Coverage& coverage, std::uint32_t argb, const Rect& area,
                   const Rows& rows) {
    const DepthFunc func = depthOptions.depthFunc;
    const bool write = depthOptions.depthWrite;
    const std::uint32_t alpha = argb >> 24;
    const std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    const Options over;  // the blend below needs no factors
    // The cursor follows py row by row. Its step sits in the loop header so that the continue for
    // a row outside this caller's share still advances it.
    RowCursor cursor(rows, area.top);
    for (int py = area.top; py < area.bottom; ++py, cursor.next()) {
        if (!cursor.owned()) continue;
        const std::uint8_t* mask =
            coverage.mask + static_cast<std::size_t>(py - coverage.y) * coverage.pitch;
        const std::size_t row = static_cast<std::size_t>(py) * target.width;
        for (int px = area.left; px < area.right; ++px) {
            // Mask positions count from the unclipped origin: with coverage.x at -3, target column
            // 0 reads mask column 3.
            const std::uint32_t c = mask[px - coverage.x];
            if (c == 0) continue;  // the sprite's alpha test drops uncovered pixels
            if (depthTest) {
                float& stored = target.depth[row + px];
                // A failed compare leaves colour, depth and draw records alone. Under a strict
                // less compare, a pixel already at 0 rejects the glyph.
                if (!depthPasses(func, 0.0f, stored)) continue;
                if (write) {
                    stored = 0.0f;
                    // tileBound rescans only stale tiles, so without this mark it could return a
                    // bound from before the write.
                    if (target.tiles != nullptr) markTileStale(*target.tiles, px, py);
                }
            }
            // Coverage scales the colour's alpha: 128 of 255 with alpha 128 gives 64.
            const std::uint32_t a = div255(c * alpha);
            const std::uint32_t before = target.color[row + px];
            target.color[row + px] =
                shade<BlendKind::SrcAlphaInvSrcAlpha>(r, g, b, a, before, over);
            if (target.drawPlane != nullptr) {
                // This must read the earlier draw before the next statement replaces it. An
                // unchanged colour keeps a link to that draw; a changed one stores kNoDraw.
                target.sameAs[row + px] =
                    target.color[row + px] == before ? target.drawPlane[row + px] : kNoDraw;
                target.drawPlane[row + px] = target.draw;
            }
        }
    }
}

}  // namespace

void drawCoverage(const Target& target, const Options& depthOptions, const Coverage& coverage,
                  std::uint32_t argb, const Rect& clip, const Rows& rows) {
    // A mask wholly outside gives left >= right or top >= bottom, and the loops then draw nothing.
    const Rect area = {std::max({coverage.x, clip.left, 0}), std::max({coverage.y, clip.top, 0}),
                       std::min({coverage.x + coverage.width, clip.right, target.width}),
                       std::min({coverage.y + coverage.height, clip.bottom, target.height})};
    // Depth writes happen only inside the test, so turning it off stops them too.
    const bool depthTest = depthOptions.depthTest && target.depth != nullptr;
    // A pending tile keeps its cleared depth in its bound, not its pixels, so it is written out
    // before pixels are compared. The limits passed are inclusive, hence the -1.
    if (depthTest && target.tiles != nullptr && area.left < area.right && area.top < area.bottom)
        settleTiles(*target.tiles, target.depth, target.width, target.height, rows, area.left,
                    area.right - 1, area.top, area.bottom - 1);
    blendCoverage(target, depthOptions, depthTest, coverage, argb, area, rows);
}

}  // namespace quenlith::raster
