// Pixels: screen-space triangles, rectangles and 8-bit coverage masks into a colour and a
// depth target, with depth test and write, Gouraud colour and blending. It knows no device,
// no queue and no thread: whoever calls it says which rows (Rows) the call may write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/covered_row.h"
#include "raster/depth_tiles.h"
#include "raster/rows.h"

namespace quenlith::raster {

// Position in pixels (centres at integers), depth 0 (near) to 1 (far), colour 0 to 255, and
// 1/w of the clip-space position: colours are interpolated perspective-correctly between
// vertices of different q (equal ones, zero included, interpolate linearly on screen).
struct Vertex {
    float x, y, z;
    float r, g, b, a;
    float q;
};

// width x height ARGB pixels and as many depth values, rows top first, no padding.
struct Target {
    std::uint32_t* color;
    float* depth;  // may be null: no depth test or write
    int width;
    int height;
    DepthTiles* tiles = nullptr;  // with depth only
    // Every triangle row through the pixel loop, none through a fast span: the same bytes,
    // slower. For bisecting a wrong pixel (docs/ARCHITECTURE.md, device::Options::referenceOnly,
    // which the renderer also takes to the vertex side) and for the test that holds the fast
    // spans to the pixel loop.
    bool referenceOnly = false;
    // The inspection plane, null (off) unless someone asks: for each pixel, which draw last
    // wrote its colour (kNoDraw after a clear). `draw` is what the calls made with this target
    // write there. With the plane on, every triangle row goes through the pixel loop.
    std::uint32_t* drawPlane = nullptr;
    std::uint32_t draw = 0;
    // Beside the plane (with it only): for each pixel, the draw that gives it the colour its
    // owner gave it, kNoDraw where none does: the draw whose colour the owner wrote again
    // (never a clear), or a triangle drawn after the owner, kept out by the depth test by a
    // hair (1/4096), that would have written that colour too. What shows only such pixels may
    // change nothing in the picture, whatever its depth.
    std::uint32_t* sameAs = nullptr;
};

// In the inspection plane: no draw wrote the pixel since its colour was last cleared.
constexpr std::uint32_t kNoDraw = 0xFFFFFFFFu;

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

// What a prepared triangle keeps of a vertex besides its snapped position.
struct Shade {
    float z, r, g, b, a, q;
};

// A triangle snapped to the sub-pixel grid, once, with what every later draw of it needs.
// Kept small: a big frame's triangles are written once and read by every worker whose rows
// they touch, and at many workers that traffic, not arithmetic, set the pace.
struct Triangle {
    std::int64_t area;                    // twice the snapped area, > 0
    std::int32_t minX, maxX, minY, maxY;  // the pixels it may cover, within the target
    std::int32_t x[3], y[3];  // snapped positions, in 1/256 pixel (|coordinate| <= 16384 pixels)
    Shade v[3];  // the first as given; the other two in the order that winds it clockwise
};

// Snaps and bounds a triangle for a width x height target. False when it draws nothing in
// any row: culled by its winding, of no area once snapped, or wholly outside the target.
// Coordinates must be finite and within +-16384 pixels (the vertex side's guard band keeps
// them well inside).
bool prepareTriangle(int width, int height, const Options& options, const Vertex& v0,
                     const Vertex& v1, const Vertex& v2, Triangle* out);

// For the triangles of a mesh, which share their vertices: each vertex's position snapped
// once, as prepareTriangle snaps it (1/256 pixel, halves to even), eight at a time, vertex i's
// x and y at xy[2 * i] and xy[2 * i + 1]. A coordinate beyond +-16384 pixels or not finite
// comes out as 0.
void snapPositions(const Vertex* vertices, std::size_t count, std::int32_t* xy);

// prepareTriangle for `count` (1 to 8) triangles at once, in vector lanes: triangle k has the
// vertices vertices[indices[3 * k]], [indices[3 * k + 1]] and [indices[3 * k + 2]], whose
// positions xy (from snapPositions) lie within prepareTriangle's bounds. Writes the records
// of those that draw, in their order, to out and returns how many: byte for byte the records
// prepareTriangle writes.
int prepareEight(int width, int height, const Options& options, const Vertex* vertices,
                 const std::int32_t* xy, const std::uint16_t* indices, int count, Triangle* out);

// For a reader asking what became of a triangle: twice its signed area once snapped as
// prepareTriangle snaps it (positive clockwise on screen, y down), and whether options cull a
// triangle of that area (its winding, or no area at all).
std::int64_t snappedArea(const Vertex& v0, const Vertex& v1, const Vertex& v2);
bool culledBy(const Options& options, std::int64_t area);

// The pixel centres a prepared triangle covers, as the pixel loop finds them (before any
// depth test), appended row by row; rows it covers none of are left out.
void coveredRows(const Triangle& triangle, std::vector<CoveredRow>* rows);

// Whether, in the rows given, the depth test is sure to fail at every pixel of
// [minX, maxX] x [minY, maxY] for anything drawn with these options no nearer than
// `nearest` (by the coarse depth tiles; false when it cannot tell).
bool hiddenBehindDepth(const Target& target, const Options& options, const Rows& rows,
                       float nearest, std::int64_t minX, std::int64_t maxX, std::int64_t minY,
                       std::int64_t maxY);

// The ways a triangle's rows are drawn: the pixel loop, which takes every state, or one of
// the eight-wide spans for the commonest states (raster/spans.h says when each is taken).
enum class SpanPath { Reference, SolidEight, GouraudEight, PerspectiveEight, OverSolidEight };

// The path drawTriangle takes for this triangle, in this target, under these options.
SpanPath spanPath(const Target& target, const Options& options, const Triangle& triangle);

// How a fast path finds which pixels of each row a triangle covers: one column at a time, 8 or
// 16 columns at once in 32- or 64-bit lanes, or its edges walked (raster/spans.h says when
// each is taken). Every one finds the same pixels.
enum class RowFinder { Direct, Lanes32x8, Lanes64x8, Lanes32x16, Lanes64x16, Walked };

// The row finder drawTriangle's fast paths take for this triangle (the pixel loop takes none).
RowFinder rowFinder(const Triangle& triangle);

// Draws a prepared triangle into the rows given.
void drawTriangle(const Target& target, const Options& options, const Triangle& triangle,
                  const Rows& rows = Rows());

// [left, right) x [top, bottom) of a target.
struct Rect {
    int left, top, right, bottom;
};

// What a clear sets: the colour, the depth, or both.
struct ClearValues {
    bool color;
    std::uint32_t argb;
    bool depth;
    float z;
};

// Sets colour and/or depth in a rectangle already within the target.
void clearRect(const Target& target, const ClearValues& values, const Rect& rect,
               const Rows& rows = Rows());

// Writes out every depth still pending a clear, for whoever reads the depth buffer whole.
void settleDepth(const Target& target);

// An 8-bit coverage mask (a run of glyphs), width x height bytes, rows pitch bytes apart,
// whose top-left pixel lands at (x, y) on the target.
struct Coverage {
    const std::uint8_t* mask;
    int x, y;
    int width, height, pitch;
};

// Blends colour (ARGB) through a coverage mask, clipped to clip and to the target. Pixels of
// non-zero coverage that pass the depth test at depth 0 write depth 0.
void drawCoverage(const Target& target, const Options& depthOptions, const Coverage& coverage,
                  std::uint32_t argb, const Rect& clip, const Rows& rows = Rows());

}  // namespace quenlith::raster
