// The vertex side: transform and light mesh vertices, clip against the view volume, project
// to the viewport, and prepare the screen-space triangles for the rasterizer (snapped,
// culled and bounded once, here).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/rasterizer.h"
#include "record/device_state.h"
#include "record/mesh_geometry.h"
#include "render/derived_state.h"

namespace quenlith::render {

// A vertex after transform and lighting, in clip space with its colour 0..255.
struct ClipVertex {
    float x, y, z, w;
    float r, g, b, a;
};

// Scratch the pipeline reuses from draw to draw.
struct PipelineScratch {
    std::vector<ClipVertex> clip;
    std::vector<std::uint8_t> outcodes;
    std::vector<raster::Vertex> screen;
    std::vector<std::int32_t> snapped;   // screen positions snapped, x, y pairs (snapPositions)
    std::vector<std::uint8_t> clipKept;  // for each eight vertices, whether clip holds them
};

// Where prepared triangles go: appended, in drawing order, for a width x height target.
struct TriangleList {
    int width, height;
    std::vector<raster::Triangle>* triangles;
    // Every mesh vertex and triangle one at a time, none eight at a time: the same triangles,
    // slower. Taken from the target's referenceOnly (Renderer::prepareDraw), and set by the
    // test that holds the wide paths to the one-at-a-time ones.
    bool referenceOnly = false;
};

// Indexed triangle list of mesh vertices with the world transform given and the state's
// other transforms, lights and material; `derived` is the state's (deriveState). bounds may
// be unknown.
void meshTriangles(const record::DeviceState& state, const DerivedState& derived,
                   const D3DMATRIX& world, const record::MeshBounds& bounds,
                   PipelineScratch& scratch, const record::MeshVertex* vertices,
                   std::size_t vertexCount, const std::uint16_t* indices, std::size_t triangleCount,
                   const TriangleList& out);

// A strip of pre-transformed coloured vertices (XYZRHW | DIFFUSE): no transform, no light.
void stripTriangles(const raster::Options& options, const std::uint8_t* data, std::size_t stride,
                    std::size_t triangleCount, const TriangleList& out);

// What became of a mesh triangle, or of one piece of it once clipped, drawn by
// meshTriangles: cut away by a plane (wholly beyond one side of the view, or nearer than the
// near plane or behind the eye), dropped for a vertex with no screen position in reach (too
// large), culled by its winding, of no area once snapped, covering no pixel centre of the
// target, or drawn.
enum class PieceFate { OutsideView, BehindEye, TooLarge, Culled, NoArea, OffTarget, Drawn };
constexpr int kPieceFates = 7;
struct MeshPiece {
    PieceFate fate;             // OffTarget or Drawn
    std::int32_t x[3], y[3];    // the snapped corners, in 1/256 pixel, wound clockwise
    raster::Triangle triangle;  // as prepared, when Drawn
};
struct MeshPieces {
    std::size_t count[kPieceFates];  // by fate
    std::vector<MeshPiece> kept;     // those projected, neither culled nor of no area
};
// meshTriangles's triangles and what became of each piece, drawing nothing (out's room is
// kept, for a caller asking of many meshes).
void meshPieces(const record::DeviceState& state, const raster::Options& options,
                const D3DMATRIX& world, const record::MeshVertex* vertices, std::size_t vertexCount,
                const std::uint16_t* indices, std::size_t triangleCount, int width, int height,
                MeshPieces* out);

// One vertex in clip space with its lit colour (0..255 floats, alpha from the material), for
// tests.
ClipVertex transformAndLight(const record::DeviceState& state, const record::MeshVertex& vertex);
// The same for many vertices, as meshTriangles does it (eight at a time where it can).
void transformAndLightMany(const record::DeviceState& state, const record::MeshVertex* vertices,
                           std::size_t count, ClipVertex* out);

}  // namespace quenlith::render
