// Triangles in screen space to pixels: coverage, depth test and write, Gouraud colour,
// blending. Knows nothing of the device; the vertex pipeline feeds it.
#pragma once

#include <cstdint>

namespace quenlith::raster {

// Position in pixels (centres at integers), depth 0 (near) to 1 (far), colour 0 to 255.
struct Vertex {
    float x, y, z;
    float r, g, b, a;
};

// Coarse depth: an upper bound of the depth values in each kDepthTile-square tile, so that
// a triangle wholly behind what its tiles hold is dropped before any setup. A bound goes
// stale when its tile's depth is written and is recomputed from the pixels when next needed.
constexpr int kDepthTile = 8;
struct DepthTiles {
    float* bound;
    std::uint8_t* stale;
    int columns;  // tiles in a row
};

// width x height ARGB pixels and as many depth values, rows top first, no padding.
struct Target {
    std::uint32_t* color;
    float* depth;  // may be null: no depth test or write
    int width;
    int height;
    DepthTiles* tiles = nullptr;  // with depth only; a row of tiles must belong to one worker
};

enum class Cull { None, Clockwise, CounterClockwise };
enum class DepthFunc { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class Factor { Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha };

struct Options {
    Cull cull = Cull::CounterClockwise;  // winding as seen on screen, y down
    bool depthTest = true;
    bool depthWrite = true;
    DepthFunc depthFunc = DepthFunc::LessEqual;
    bool blend = false;
    Factor source = Factor::One;
    Factor destination = Factor::Zero;
    bool flat = false;  // the first vertex's colour for the whole triangle
};

inline bool operator==(const Options& l, const Options& r) {
    return l.cull == r.cull && l.depthTest == r.depthTest && l.depthWrite == r.depthWrite &&
           l.depthFunc == r.depthFunc && l.blend == r.blend && l.source == r.source &&
           l.destination == r.destination && l.flat == r.flat;
}
inline bool operator!=(const Options& l, const Options& r) { return !(l == r); }

// The rows one worker owns: stripes of stripeHeight rows dealt round-robin to the workers.
// Every pixel's value is computed the same way whichever worker owns its row, so any
// number of workers gives the same bytes.
struct Rows {
    int stripeHeight = 1;
    int stripes = 1;
    int index = 0;
    bool owns(std::int64_t y) const { return stripes == 1 || (y / stripeHeight) % stripes == index; }
};

// Walks Rows row by row without dividing: start at a row, then next() for each row below.
class RowCursor {
public:
    RowCursor(const Rows& rows, std::int64_t y)
        : rows_(rows), inStripe_(rows.stripes == 1 ? 0 : static_cast<int>(y % rows.stripeHeight)),
          stripe_(rows.stripes == 1 ? 0 : static_cast<int>((y / rows.stripeHeight) % rows.stripes)) {}
    bool owned() const { return rows_.stripes == 1 || stripe_ == rows_.index; }
    void next() {
        if (rows_.stripes == 1 || ++inStripe_ < rows_.stripeHeight) return;
        inStripe_ = 0;
        if (++stripe_ == rows_.stripes) stripe_ = 0;
    }
    // Moves to the first row of the next owned stripe; returns how many rows that skipped.
    int skipToOwned() {
        if (owned()) return 0;
        const int stripesAhead = (rows_.index - stripe_ + rows_.stripes) % rows_.stripes;
        const int skipped = rows_.stripeHeight - inStripe_ + (stripesAhead - 1) * rows_.stripeHeight;
        stripe_ = rows_.index;
        inStripe_ = 0;
        return skipped;
    }

private:
    const Rows& rows_;
    int inStripe_;
    int stripe_;
};

// Whether drawTriangle would draw nothing of this triangle in any row: culled by its
// winding, of no area once snapped, or wholly outside the target.
bool drawsNothing(const Target& target, const Options& options, const Vertex& v0, const Vertex& v1,
                  const Vertex& v2);

// Draws one triangle into the rows given. Coordinates must be finite and within
// +-8192 pixels.
void drawTriangle(const Target& target, const Options& options, const Vertex& v0,
                  const Vertex& v1, const Vertex& v2, const Rows& rows = Rows());

// Blends colour (ARGB) through an 8-bit coverage mask whose top-left pixel lands at
// (x, y), clipped to [clipLeft, clipRight) x [clipTop, clipBottom) and to the target.
// Pixels of non-zero coverage that pass the depth test at depth 0 write depth 0.
void drawCoverage(const Target& target, const Options& depthOptions, int x, int y,
                  const std::uint8_t* coverage, int width, int height, int pitch,
                  std::uint32_t color, int clipLeft, int clipTop, int clipRight,
                  int clipBottom, const Rows& rows = Rows());

// (x + 127) / 255 rounded to nearest, exact for 0 <= x <= 255 * 255.
inline std::uint32_t div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

}  // namespace quenlith::raster
