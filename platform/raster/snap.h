// The sub-pixel snap of prepareTriangle in vector lanes, for whoever snaps many vertices at
// once (snapPositions, the vertex side's eight-wide projection): the same integers.
#pragma once

#include <cstdint>
#include <cstring>

#include "raster/edges.h"

namespace quenlith::raster {

typedef float SnapFloats __attribute__((vector_size(32)));
typedef std::int32_t SnapInts __attribute__((vector_size(32)));

// The largest snapped coordinate, in 1/256 pixel: 16384 pixels.
constexpr float kMostSnapped = 4194304.0f;

// prepareTriangle's snap, llrint(double(c) * 256), for eight coordinates; one beyond
// +-16384 pixels or not finite gives 0. A float times 256 is exact, as is the double product;
// adding 1.5 * 2^23 to a float of at most 2^22 leaves no fraction bits, so the addition
// itself rounds to the nearest integer, halves to even as llrint does (1.5 * 2^23 is even),
// and subtracting it back is exact. (Vectors go by reference and out-parameter: a default
// clone has no AVX registers to pass them in.)
__attribute__((always_inline)) inline void snapEight(const SnapFloats& coordinate, SnapInts& out) {
    const SnapFloats scaled = coordinate * static_cast<float>(kSub);
    const SnapFloats rounded = (scaled + 12582912.0f) - 12582912.0f;
    const SnapFloats magnitude = scaled < 0.0f ? -scaled : scaled;
    // Out of bounds or NaN: 0, so that the conversion stays defined.
    out = __builtin_convertvector(magnitude <= kMostSnapped ? rounded : 0.0f, SnapInts);
}

// Eight positions snapped, written as x, y pairs: the set-up reads a corner's two at once.
__attribute__((always_inline)) inline void snapPairsEight(const SnapFloats& x, const SnapFloats& y,
                                                          std::int32_t* xy) {
    SnapInts sx, sy;
    snapEight(x, sx);
    snapEight(y, sy);
    const SnapInts pairs[2] = {__builtin_shufflevector(sx, sy, 0, 8, 1, 9, 2, 10, 3, 11),
                               __builtin_shufflevector(sx, sy, 4, 12, 5, 13, 6, 14, 7, 15)};
    std::memcpy(xy, pairs, sizeof(pairs));
}

}  // namespace quenlith::raster
