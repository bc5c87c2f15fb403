// What a target's pixels live in: width x height colour pixels, the depth pixels when there
// are any, and the depth tiles over them, made once and handed to the rasterizer by target().
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/depth_tiles.h"
#include "raster/rasterizer.h"

namespace quenlith::raster {

class Surface {
public:
    // Colour starts as `colour`, depth at 1 with every tile's bound 1.
    Surface(int width, int height, bool depth, std::uint32_t colour)
        : width_(width),
          height_(height),
          color_(static_cast<std::size_t>(width) * height, colour),
          depth_(depth ? color_.size() : 0, 1.0f) {
        const int columns = (width + kDepthTile - 1) / kDepthTile;
        const int rowsOfTiles = (height + kDepthTile - 1) / kDepthTile;
        tileBounds_.assign(static_cast<std::size_t>(columns) * rowsOfTiles, 1.0f);
        tileStates_.assign(tileBounds_.size(), kTileStale);
        tiles_ = {tileBounds_.data(), tileStates_.data(), columns};
    }
    // The tiles point into the vectors: a surface stays where it was made.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // The buffers as a target with the defaults for everything else (no inspection plane,
    // the fast paths allowed).
    Target target() {
        return {color_.data(), hasDepth() ? depth_.data() : nullptr, width_, height_,
                hasDepth() ? &tiles_ : nullptr};
    }
    const std::uint32_t* color() const { return color_.data(); }
    bool hasDepth() const { return !depth_.empty(); }
    std::size_t pixels() const { return color_.size(); }

private:
    int width_, height_;
    std::vector<std::uint32_t> color_;
    std::vector<float> depth_;
    std::vector<float> tileBounds_;
    std::vector<std::uint8_t> tileStates_;
    DepthTiles tiles_;
};

}  // namespace quenlith::raster
