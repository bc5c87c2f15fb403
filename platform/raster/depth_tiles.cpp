#include "raster/depth_tiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quenlith::raster {
namespace {

// A tile's bound, made fresh from its pixels if its depth was written since. Out of line:
// inlined, its set-up was paid for every row of tiles the reject looked at, rescanned or not.
__attribute__((noinline)) float tileBound(DepthTiles& tiles, const float* depth, int width,
                                          int height, std::int64_t tx, std::int64_t ty) {
    const std::size_t index =
        static_cast<std::size_t>(ty) * tiles.columns + static_cast<std::size_t>(tx);
    if (tiles.state[index] == kTileStale) {
        const int x0 = static_cast<int>(tx) * kDepthTile, y0 = static_cast<int>(ty) * kDepthTile;
        const int x1 = std::min(x0 + kDepthTile, width), y1 = std::min(y0 + kDepthTile, height);
        float bound = 0.0f;
        if (x1 - x0 == kDepthTile) {
            // Whole tile rows, four lanes at a time.
            typedef float F4 __attribute__((vector_size(16)));
            F4 most = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int y = y0; y < y1; ++y) {
                const float* row = depth + static_cast<std::size_t>(y) * width + x0;
                F4 a, b;
                std::memcpy(&a, row, sizeof(a));
                std::memcpy(&b, row + 4, sizeof(b));
                most = most > a ? most : a;
                most = most > b ? most : b;
            }
            bound = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
        } else {
            for (int y = y0; y < y1; ++y) {
                const float* row = depth + static_cast<std::size_t>(y) * width;
                for (int x = x0; x < x1; ++x) bound = std::max(bound, row[x]);
            }
        }
        tiles.bound[index] = bound;
        tiles.state[index] = kTileFresh;
    }
    return tiles.bound[index];
}

// Writes a pending tile's depth into its pixels.
void settle(DepthTiles& tiles, float* depth, int width, int height, std::int64_t tx,
            std::int64_t ty) {
    const std::size_t index =
        static_cast<std::size_t>(ty) * tiles.columns + static_cast<std::size_t>(tx);
    if (tiles.state[index] != kTilePending) return;
    const int x0 = static_cast<int>(tx) * kDepthTile, y0 = static_cast<int>(ty) * kDepthTile;
    const int x1 = std::min(x0 + kDepthTile, width), y1 = std::min(y0 + kDepthTile, height);
    const float z = tiles.bound[index];
    if (x1 - x0 == kDepthTile) {
        // A whole tile row in one fixed-size copy each: a fill call per eight values cost more.
        float eight[kDepthTile];
        std::fill(eight, eight + kDepthTile, z);
        for (int y = y0; y < y1; ++y)
            std::memcpy(depth + static_cast<std::size_t>(y) * width + x0, eight, sizeof(eight));
    } else {
        for (int y = y0; y < y1; ++y) {
            float* row = depth + static_cast<std::size_t>(y) * width;
            std::fill(row + x0, row + x1, z);
        }
    }
    tiles.state[index] = kTileFresh;
}

// Calls visit(ty) for each tile row in [ty0, ty1] in the rows given, in order, until it
// returns false; false if it did. Steps from stripe to stripe: asking Rows::owns of every
// tile row cost two divisions each, and every worker a triangle touches asked it of all.
template <class Visit>
bool forOwnedTileRows(const Rows& rows, std::int64_t ty0, std::int64_t ty1, Visit visit) {
    if (rows.stripes == 1) {
        for (std::int64_t ty = ty0; ty <= ty1; ++ty)
            if (!visit(ty)) return false;
        return true;
    }
    const std::int64_t perStripe = rows.stripeHeight / kDepthTile;  // tile rows in a stripe
    std::int64_t stripe = ty0 / perStripe;
    stripe += (rows.index - stripe % rows.stripes + rows.stripes) % rows.stripes;
    for (; stripe * perStripe <= ty1; stripe += rows.stripes) {
        const std::int64_t last = std::min(ty1, stripe * perStripe + perStripe - 1);
        for (std::int64_t ty = std::max(ty0, stripe * perStripe); ty <= last; ++ty)
            if (!visit(ty)) return false;
    }
    return true;
}

}  // namespace

bool hiddenByTiles(DepthTiles& tiles, const float* depth, int width, int height, const Rows& rows,
                   float nearest, std::int64_t minX, std::int64_t maxX, std::int64_t minY,
                   std::int64_t maxY) {
    const std::int64_t tx0 = minX / kDepthTile, tx1 = maxX / kDepthTile;
    return forOwnedTileRows(rows, minY / kDepthTile, maxY / kDepthTile, [&](std::int64_t ty) {
        const float* bound = tiles.bound + static_cast<std::size_t>(ty) * tiles.columns;
        for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
            // Behind an upper bound, stale or not, is behind every pixel: no rescan. A NaN
            // bound goes the long way, to answer as the pixels do.
            if (nearest > bound[tx]) continue;
            if (nearest <= tileBound(tiles, depth, width, height, tx, ty)) return false;
        }
        return true;
    });
}

void markTilesStale(DepthTiles& tiles, const Rows& rows, std::int64_t minX, std::int64_t maxX,
                    std::int64_t minY, std::int64_t maxY, bool lowered) {
    const std::int64_t tx0 = minX / kDepthTile, tx1 = maxX / kDepthTile;
    if (lowered) {
        forOwnedTileRows(rows, minY / kDepthTile, maxY / kDepthTile, [&](std::int64_t ty) {
            std::uint8_t* states = tiles.state + static_cast<std::size_t>(ty) * tiles.columns;
            for (std::int64_t tx = tx0; tx <= tx1; ++tx) states[tx] = kTileStale;
            return true;
        });
        return;
    }
    forOwnedTileRows(rows, minY / kDepthTile, maxY / kDepthTile, [&](std::int64_t ty) {
        const std::size_t rowStart = static_cast<std::size_t>(ty) * tiles.columns;
        for (std::int64_t tx = tx0; tx <= tx1; ++tx) {
            tiles.state[rowStart + tx] = kTileStale;
            tiles.bound[rowStart + tx] = std::numeric_limits<float>::infinity();
        }
        return true;
    });
}

void settleTiles(DepthTiles& tiles, float* depth, int width, int height, const Rows& rows,
                 std::int64_t minX, std::int64_t maxX, std::int64_t minY, std::int64_t maxY) {
    forOwnedTileRows(rows, minY / kDepthTile, maxY / kDepthTile, [&](std::int64_t ty) {
        // Pending tiles are few once a frame is under way: look before calling.
        const std::uint8_t* states = tiles.state + static_cast<std::size_t>(ty) * tiles.columns;
        for (std::int64_t tx = minX / kDepthTile; tx <= maxX / kDepthTile; ++tx)
            if (states[tx] == kTilePending) settle(tiles, depth, width, height, tx, ty);
        return true;
    });
}

void clearDepth(DepthTiles& tiles, float* depth, int width, int height, const Rows& rows, int left,
                int top, int right, int bottom, float z) {
    if (left >= right || top >= bottom) return;
    forOwnedTileRows(rows, top / kDepthTile, (bottom - 1) / kDepthTile, [&](std::int64_t ty) {
        const int y0 = static_cast<int>(ty) * kDepthTile, y1 = std::min(y0 + kDepthTile, height);
        const std::size_t rowStart = static_cast<std::size_t>(ty) * tiles.columns;
        // The run of tiles wholly inside becomes pending in two fills.
        int wholeFirst = (left + kDepthTile - 1) / kDepthTile, wholeEnd = right / kDepthTile;
        if (right == width)
            wholeEnd = tiles.columns;  // a last, narrower tile ends at the target's side
        if (y0 < top || y1 > bottom || wholeFirst > wholeEnd) wholeFirst = wholeEnd = 0;
        std::fill(tiles.bound + rowStart + wholeFirst, tiles.bound + rowStart + wholeEnd, z);
        std::fill(tiles.state + rowStart + wholeFirst, tiles.state + rowStart + wholeEnd,
                  kTilePending);
        for (std::int64_t tx = left / kDepthTile; tx <= (right - 1) / kDepthTile; ++tx) {
            if (tx >= wholeFirst && tx < wholeEnd) continue;
            const int x0 = static_cast<int>(tx) * kDepthTile, x1 = std::min(x0 + kDepthTile, width);
            const std::size_t index = rowStart + static_cast<std::size_t>(tx);
            // Cut by the rectangle: the rest of the tile keeps its depths.
            settle(tiles, depth, width, height, tx, ty);
            for (int y = std::max(y0, top); y < std::min(y1, bottom); ++y) {
                float* row = depth + static_cast<std::size_t>(y) * width;
                std::fill(row + std::max(x0, left), row + std::min(x1, right), z);
            }
            tiles.state[index] = kTileStale;
            tiles.bound[index] = std::numeric_limits<float>::infinity();
        }
        return true;
    });
}

}  // namespace quenlith::raster
