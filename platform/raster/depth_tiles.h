// Coarse depth: an upper bound of the depth values in each kDepthTile-square tile, so that
// a triangle wholly behind what its tiles hold is dropped before any setup. A bound goes
// stale when its tile's depth is written and is recomputed from the pixels when next needed.
// A row of tiles is one stripe of rows, so it belongs to one worker.
#pragma once

#include <cstdint>

#include "raster/rows.h"

namespace quenlith::raster {

constexpr int kDepthTile = 8;

struct DepthTiles {
    float* bound;
    std::uint8_t* stale;
    int columns;  // tiles in a row
};

// Whether every tile under pixels [minX, maxX] x [minY, maxY], in the rows given, holds only
// depths nearer than `nearest`: then a LESS or LESSEQUAL test fails at every such pixel.
bool hiddenByTiles(DepthTiles& tiles, const float* depth, int width, int height, const Rows& rows, float nearest,
                   std::int64_t minX, std::int64_t maxX, std::int64_t minY, std::int64_t maxY);
// The tiles under the pixels, in the rows given, were written.
void markTilesStale(DepthTiles& tiles, const Rows& rows, std::int64_t minX, std::int64_t maxX, std::int64_t minY,
                    std::int64_t maxY);
inline void markTileStale(DepthTiles& tiles, int x, int y) {
    tiles.stale[static_cast<std::size_t>(y / kDepthTile) * tiles.columns + x / kDepthTile] = 1;
}
// Depth in [left, right) x [top, bottom) was set to z, in the rows given: tiles wholly inside
// know their bound, tiles cut by the rectangle must look again.
void tilesCleared(DepthTiles& tiles, int width, int height, const Rows& rows, int left, int top, int right,
                  int bottom, float z);

}  // namespace quenlith::raster
