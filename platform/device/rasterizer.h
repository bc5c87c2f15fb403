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

// width x height ARGB pixels and as many depth values, rows top first, no padding.
struct Target {
    std::uint32_t* color;
    float* depth;  // may be null: no depth test or write
    int width;
    int height;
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

// Draws one triangle. Coordinates must be finite and within +-8192 pixels.
void drawTriangle(const Target& target, const Options& options, const Vertex& v0,
                  const Vertex& v1, const Vertex& v2);

// Blends colour (ARGB) through an 8-bit coverage mask whose top-left pixel lands at
// (x, y), clipped to [clipLeft, clipRight) x [clipTop, clipBottom) and to the target.
// Pixels of non-zero coverage that pass the depth test at depth 0 write depth 0.
void drawCoverage(const Target& target, const Options& depthOptions, int x, int y,
                  const std::uint8_t* coverage, int width, int height, int pitch,
                  std::uint32_t color, int clipLeft, int clipTop, int clipRight,
                  int clipBottom);

// (x + 127) / 255 rounded to nearest, exact for 0 <= x <= 255 * 255.
inline std::uint32_t div255(std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

}  // namespace quenlith::raster
