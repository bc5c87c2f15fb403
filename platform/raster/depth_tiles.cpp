#include "raster/depth_tiles.h"

#include <algorithm>
#include <cstring>

namespace quenlith::raster {
namespace {

// A tile's bound, made fresh from its pixels if its depth was written since.
float tileBound(DepthTiles& tiles, const float* depth, int width, int height, std::int64_t tx, std::int64_t ty) {
    const std::size_t index = static_cast<std::size_t>(ty) * tiles.columns + static_cast<std::size_t>(tx);
    if (tiles.stale[index]) {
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
        tiles.stale[index] = 0;
    }
    return tiles.bound[index];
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

bool hiddenByTiles(DepthTiles& tiles, const float* depth, int width, int height, const Rows& rows, float nearest,
                   std::int64_t minX, std::int64_t maxX, std::int64_t minY, std::int64_t maxY) {
    return forOwnedTileRows(rows, minY / kDepthTile, maxY / kDepthTile, [&](std::int64_t ty) {
        for (std::int64_t tx = minX / kDepthTile; tx <= maxX / kDepthTile; ++tx) {
            if (nearest <= tileBound(tiles, depth, width, height, tx, ty)) return false;
        }
        return true;
    });
}

void markTilesStale(DepthTiles& tiles, const Rows& rows, std::int64_t minX, std::int64_t maxX, std::int64_t minY,
                    std::int64_t maxY) {
    forOwnedTileRows(rows, minY / kDepthTile, maxY / kDepthTile, [&](std::int64_t ty) {
        std::uint8_t* stale = tiles.stale + static_cast<std::size_t>(ty) * tiles.columns;
        for (std::int64_t tx = minX / kDepthTile; tx <= maxX / kDepthTile; ++tx) stale[tx] = 1;
        return true;
    });
}

void tilesCleared(DepthTiles& tiles, int width, int height, const Rows& rows, int left, int top, int right,
                  int bottom, float z) {
    const int tile = kDepthTile;
    const int firstColumn = left / tile, endColumn = (right + tile - 1) / tile;
    for (int ty = top / tile; ty * tile < bottom; ++ty) {
        if (!rows.owns(ty * tile)) continue;
        const bool wholeRows = ty * tile >= top && std::min(height, (ty + 1) * tile) <= bottom;
        float* bound = tiles.bound + static_cast<std::size_t>(ty) * tiles.columns;
        std::uint8_t* stale = tiles.stale + static_cast<std::size_t>(ty) * tiles.columns;
        std::fill(bound + firstColumn, bound + endColumn, z);
        std::fill(stale + firstColumn, stale + endColumn, wholeRows ? 0 : 1);
        // A tile cut by the rectangle's left or right side keeps depths it did not clear.
        if (firstColumn * tile < left) stale[firstColumn] = 1;
        if (std::min(endColumn * tile, width) > right) stale[endColumn - 1] = 1;
    }
}

}  // namespace quenlith::raster
