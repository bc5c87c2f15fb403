// Coarse depth: an upper bound of the depth values in each kDepthTile-square tile, so that
// a triangle wholly behind what its tiles hold is dropped before any setup. A bound goes
// stale when its tile's depth is written and is recomputed from the pixels when next needed.
// A tile wholly cleared is not written at once: it is pending, its every depth its bound,
// until something reads or writes its pixels (settleTiles), since most of a cleared depth
// buffer is never touched again before the next clear. A row of tiles belongs to one worker.
#pragma once

#include <cstdint>

#include "raster/rows.h"

namespace quenlith::raster {

constexpr int kDepthTile = 8;

// A tile's state, in DepthTiles::stale.
constexpr std::uint8_t kTileFresh = 0;    // bound is the pixels' greatest depth
constexpr std::uint8_t kTileStale = 1;    // bound is to be recomputed from the pixels
constexpr std::uint8_t kTilePending = 2;  // every depth is bound, the pixels not yet written

struct DepthTiles {
    float* bound;
    std::uint8_t* stale;
    int columns;  // tiles in a row
};

// Writes out the pending tiles under the pixels, in the rows given, so that their depths can
// be read and written one by one. Whatever touches depth pixels calls it first.
void settleTiles(DepthTiles& tiles, float* depth, int width, int height, const Rows& rows,
                 std::int64_t minX, std::int64_t maxX, std::int64_t minY, std::int64_t maxY);

// Whether every tile under pixels [minX, maxX] x [minY, maxY], in the rows given, holds only
// depths nearer than `nearest`: then a LESS or LESSEQUAL test fails at every such pixel.
bool hiddenByTiles(DepthTiles& tiles, const float* depth, int width, int height, const Rows& rows,
                   float nearest, std::int64_t minX, std::int64_t maxX, std::int64_t minY,
                   std::int64_t maxY);
// The tiles under the pixels, in the rows given, were written.
void markTilesStale(DepthTiles& tiles, const Rows& rows, std::int64_t minX, std::int64_t maxX,
                    std::int64_t minY, std::int64_t maxY);
inline void markTileStale(DepthTiles& tiles, int x, int y) {
    tiles.stale[static_cast<std::size_t>(y / kDepthTile) * tiles.columns + x / kDepthTile] = 1;
}
// Sets depth in [left, right) x [top, bottom) to z, in the rows given: tiles wholly inside
// become pending at z, the pixels of tiles cut by the rectangle are written.
void clearDepth(DepthTiles& tiles, float* depth, int width, int height, const Rows& rows, int left,
                int top, int right, int bottom, float z);

}  // namespace quenlith::raster
