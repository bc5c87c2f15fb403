// Coarse depth: an upper bound of the depth values in each kDepthTile-square tile, so that
// a triangle wholly behind what its tiles hold is dropped before any setup. A bound goes
// stale when its tile's depth is written and is recomputed from the pixels only when it no
// longer answers: a write that can only lower depths (a LESS or LESSEQUAL draw) keeps it an
// upper bound, so that what was behind it is still known to be behind without a rescan;
// any other write makes it unknown (infinite).
// A tile wholly cleared is not written at once: it is pending, its every depth its bound,
// until something reads or writes its pixels (settleTiles), since most of a cleared depth
// buffer is never touched again before the next clear. A row of tiles belongs to one worker.
#pragma once

#include <cstdint>
#include <limits>

#include "raster/rows.h"

namespace quenlith::raster {

constexpr int kDepthTile = 8;

// A tile's state, in DepthTiles::state.
constexpr std::uint8_t kTileFresh = 0;    // bound is the pixels' greatest depth
constexpr std::uint8_t kTileStale = 1;    // bound is an upper bound, perhaps loose
constexpr std::uint8_t kTilePending = 2;  // every depth is bound, the pixels not yet written

struct DepthTiles {
    float* bound;
    std::uint8_t* state;  // kTileFresh, kTileStale or kTilePending, one a tile
    int columns;          // tiles in a row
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
// The tiles under the pixels, in the rows given, were written: with `lowered`, never to
// depths above those they held (their bounds stay upper bounds), else to any depth.
void markTilesStale(DepthTiles& tiles, const Rows& rows, std::int64_t minX, std::int64_t maxX,
                    std::int64_t minY, std::int64_t maxY, bool lowered);
// The tile under pixel (x, y) was written, to any depth.
inline void markTileStale(DepthTiles& tiles, int x, int y) {
    const std::size_t index =
        static_cast<std::size_t>(y / kDepthTile) * tiles.columns + x / kDepthTile;
    tiles.state[index] = kTileStale;
    tiles.bound[index] = std::numeric_limits<float>::infinity();
}
// Sets depth in [left, right) x [top, bottom) to z, in the rows given: tiles wholly inside
// become pending at z, the pixels of tiles cut by the rectangle are written.
void clearDepth(DepthTiles& tiles, float* depth, int width, int height, const Rows& rows, int left,
                int top, int right, int bottom, float z);

}  // namespace quenlith::raster
