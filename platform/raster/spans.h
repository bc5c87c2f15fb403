// What the pixels of a triangle's rows become: depth, colour and blend, written by the pixel
// loop (the reference) or, for the commonest states, by an eight-wide span that gives the
// same bytes.
#pragma once

#include "raster/edges.h"
#include "raster/pixel.h"
#include "raster/rasterizer.h"

namespace quenlith::raster {

// How colour varies across a triangle: not at all, linearly on screen, or linearly in 1/w.
enum class Shading { Flat, Linear, Perspective };

// What the blend does with a triangle's colour. Opaque: every alpha that counts rounds to 255.
BlendKind blendKind(const Options& options, bool opaque);

// The one place a triangle's rows get their path (SpanPath, rasterizer.h). Each fast path is
// taken only under the default depth test (less or equal, written, with a depth buffer), and
// only while target.referenceOnly is off and the target keeps no inspection plane (the pixel
// loop alone writes it):
//   SolidEight        one opaque colour (Shading::Flat, BlendKind::Off)
//   GouraudEight      opaque, colours linear on screen (Shading::Linear, BlendKind::Off)
//   PerspectiveEight  opaque, colours linear in 1/w (Shading::Perspective, BlendKind::Off)
//   OverSolidEight    one colour over the target (Shading::Flat, BlendKind::SrcAlphaInvSrcAlpha)
// Everything else is Reference, the pixel loop. The contract of every fast path: for every
// row it is given, the same colour and depth bytes as Reference writes, whatever the
// processor (tests/platform/raster/spans_test.cpp draws both ways and compares). A fast path
// draws a row shorter than eight pixels, and the last pixels of a longer one, as a window of
// eight within the same row of the target whose lanes outside the span write back what they
// read (a row is one worker's); only a target narrower than eight draws them one by one. The
// fast paths find a narrow triangle's rows with WideSpans, the pixel loop with DirectSpans
// (raster/edges.h), so the test holds the one to the other too.
SpanPath choosePath(const Target& target, const Options& options, Shading shading, BlendKind blend);

// The one place a fast path's triangle gets its row finder (RowFinder, rasterizer.h), by its
// columns, minX to maxX (the pixel loop finds the rows of one of at most 16 with DirectSpans,
// of a wider one with EdgeWalks):
//   Direct      1 or 2: each column tested one by one, as the pixel loop does (DirectSpans);
//               for so few the wide test's set-up costs more than it saves
//   Lanes32x8   3 to 8, every edge's value over 8 columns of every row within 32 bits
//               (edgesFitLanes32): 8 columns tested at once in 32-bit lanes (WideSpans)
//   Lanes64x8   3 to 8, an edge past 32 bits: 8 at once in 64-bit lanes
//   Lanes32x16  9 to 16, the edges within 32 bits over 16 columns: 16 at once in 32-bit lanes
//   Lanes64x16  9 to 16, an edge past 32 bits: 16 at once in 64-bit lanes
//   Walked      more than 16: each edge walked from row to row (EdgeWalks)
RowFinder rowFinderFor(const Setup& s);

// Fills the rows of a set-up triangle along the path choosePath names.
void fillTriangle(const Target& target, const Setup& s, const Options& options, Shading shading,
                  BlendKind blend);

}  // namespace quenlith::raster
