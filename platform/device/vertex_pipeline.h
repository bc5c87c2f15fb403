// The vertex side: transform and light mesh vertices, clip against the view volume, project
// to the viewport, and hand screen-space triangles to the rasterizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/device_state.h"

namespace quenlith::device {

// Position + normal, the helper library's mesh layout (XYZ | NORMAL, 24 bytes).
struct MeshVertex {
    float px, py, pz;
    float nx, ny, nz;
};

// A vertex after transform and lighting, in clip space with its colour 0..255.
struct ClipVertex {
    float x, y, z, w;
    float r, g, b, a;
};

// Where the screen-space triangles go (the device's command list), with the target's size.
class TriangleSink {
public:
    virtual ~TriangleSink() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void triangle(const raster::Options& options, const raster::Vertex& v0,
                          const raster::Vertex& v1, const raster::Vertex& v2) = 0;
};

// Scratch the pipeline reuses from draw to draw.
struct PipelineScratch {
    std::vector<ClipVertex> clip;
    std::vector<std::uint8_t> outcodes;
    std::vector<raster::Vertex> screen;
};

// Indexed triangle list of mesh vertices with the state's transforms, light and material.
void drawMesh(const DeviceState& state, TriangleSink& sink, PipelineScratch& scratch,
              const MeshVertex* vertices, std::size_t vertexCount, const std::uint16_t* indices,
              std::size_t triangleCount);

// A strip of pre-transformed coloured vertices (XYZRHW | DIFFUSE): no transform, no light.
void drawTransformedStrip(const DeviceState& state, TriangleSink& sink,
                          const std::uint8_t* data, std::size_t stride, std::size_t triangleCount);

// The lit colour (0..255 floats, alpha from the material) of one vertex, for tests.
ClipVertex transformAndLight(const DeviceState& state, const MeshVertex& vertex);

}  // namespace quenlith::device
