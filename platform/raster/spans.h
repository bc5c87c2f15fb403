// What the pixels of a triangle's rows become: depth, colour and blend, written by the pixel
// loop or, for the commonest states, by eight-wide spans that give the same bytes.
#pragma once

#include "raster/edges.h"
#include "raster/rasterizer.h"

namespace quenlith::raster {

// How colour varies across a triangle: not at all, linearly on screen, or linearly in 1/w.
enum class Shading { Flat, Linear, Perspective };

// Fills the rows of a set-up triangle. Opaque: every vertex's alpha rounds to 255.
void fillTriangle(const Target& target, const Setup& s, const Options& options, Shading shading,
                  bool opaque);

}  // namespace quenlith::raster
