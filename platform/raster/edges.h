// Which pixels a triangle covers: the sub-pixel grid, the edge functions with their fill
// rule, and the ways of finding each row's span from them (walking the edges, or asking the
// edge functions directly for a narrow triangle: column by column for the pixel loop, many
// columns at once for the fast paths). What those pixels become is spans.h's.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "raster/rows.h"

namespace quenlith::raster {

// Sub-pixel precision: vertices snap to 1/256 pixel, so edge functions are exact integers
// (64-bit: coordinates within +-16384 pixels, as prepareTriangle asserts, are 2^22 units,
// so an edge's value anywhere in the triangle's bounds stays within 2^47).
constexpr int kSubBits = 8;
constexpr std::int64_t kSub = 1 << kSubBits;

// floor(a / b) for b > 0. A 64-bit integer division is slow; a double one, corrected by
// one step either way, is exact for the magnitudes here (below 2^53).
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    auto q = static_cast<std::int64_t>(static_cast<double>(a) / static_cast<double>(b));
    if (q * b > a)
        --q;
    else if ((q + 1) * b <= a)
        ++q;
    return q;
}
inline std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return -floorDiv(-a, b);
}

struct Point {
    std::int64_t x, y;
};

// One edge a -> b of a triangle wound so that its inside is where every edge is >= 0.
struct Edge {
    std::int64_t stepX;     // change per pixel to the right
    std::int64_t stepY;     // change per pixel down
    std::int64_t atOrigin;  // value at pixel (0, 0), bias included
};

inline Edge makeEdge(Point a, Point b) {
    const std::int64_t dx = b.x - a.x;
    const std::int64_t dy = b.y - a.y;
    // Fill rule: a pixel centre exactly on an edge belongs to the triangle only when the
    // edge is a top edge (horizontal, inside below) or a left edge (inside to its right).
    const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
    Edge e;
    e.stepX = -dy * kSub;
    e.stepY = dx * kSub;
    e.atOrigin = dx * (0 - a.y) - dy * (0 - a.x) + (topLeft ? 0 : -1);
    return e;
}

// Where one edge bounds the rows of a triangle, walked from row to row with integers only:
// the edge's value at column lo0 + k is value + k * stepX, and each row adds stepY.
// For stepX > 0 the edge bounds on the left (first k with a value >= 0), for stepX < 0 on
// the right (last such k); a horizontal edge (stepX 0) lets a row in or not at all.
//
// Example, on a made-up scale with unit = |stepX| = 2: a left edge whose value at lo0 is -5
// in the first row starts at k = ceil(5 / 2) = 3, rest = -5 + 3 * 2 = 1. With stepY = -1
// (the edge moves right half a column a row): wholeStep = floor(-1 / 2) = -1, restStep =
// -1 + 2 = 1, kStep = 1, kCarry = -1. Next row (value -6): rest 2 reaches unit, so rest 0
// and k = 3 + 1 - 1 = 3, and indeed -6 + 3 * 2 = 0 >= 0. The row after (value -7): rest 1,
// k = 4: -7 + 4 * 2 = 1 >= 0 while k = 3 would give -1.
// tests/platform/raster/edge_walk_test.cpp holds the walk against the edge functions.
// Left uninitialised until constructed from an edge: EdgeWalks holds nine of them and uses
// only three, and zeroing the rest cost more than the walk of a small triangle.
struct EdgeWalk {
    int kind;            // +1 left, -1 right, 0 horizontal
    std::int64_t k;      // the bounding column offset in this row
    std::int64_t rest;   // value + k * stepX (left) or value - k * |stepX| (right), in [0, |stepX|)
    std::int64_t value;  // horizontal edges only: the value itself
    std::int64_t stepY;
    std::int64_t unit, wholeStep, restStep;  // |stepX|; stepY = wholeStep * unit + restStep
    std::int64_t kStep, kCarry;  // how k moves a row down: a left bound left, a right one right

    EdgeWalk() {}  // NOLINT: deliberately uninitialised
    EdgeWalk(const Edge& e, std::int64_t valueAtFirst) {
        kind = e.stepX > 0 ? 1 : e.stepX < 0 ? -1 : 0;
        value = valueAtFirst;
        stepY = e.stepY;
        unit = e.stepX > 0 ? e.stepX : -e.stepX;
        k = rest = wholeStep = restStep = kStep = kCarry = 0;
        if (kind == 0) return;
        wholeStep = floorDiv(e.stepY, unit);
        restStep = e.stepY - wholeStep * unit;
        kStep = kind > 0 ? -wholeStep : wholeStep;
        kCarry = kind > 0 ? -1 : 1;
        if (kind > 0) {
            k = ceilDiv(-valueAtFirst, unit);
            rest = valueAtFirst + k * unit;
        } else {
            k = floorDiv(valueAtFirst, unit);
            rest = valueAtFirst - k * unit;
        }
    }

    // As many nextRow calls as rows, at the cost of one division.
    void advance(std::int64_t rows) {
        if (kind == 0) {
            value += rows * stepY;
            return;
        }
        rest += rows * restStep;
        const std::int64_t carry = rest / unit;
        rest -= carry * unit;
        k += rows * kStep + carry * kCarry;
    }

    // Without a branch: whether the rest carries follows the edge's slope, row by row, in a
    // pattern no predictor learns, and a wide triangle's rows mispredicted it often.
    void nextRow() {
        rest += restStep;
        const std::int64_t carries = -static_cast<std::int64_t>(rest >= unit);  // all ones or 0
        rest -= unit & carries;
        k += kStep + (kCarry & carries);
    }
};

struct Gradient {
    float base;  // value at pixel (0, 0)
    float dx, dy;
    float at(float px, float py) const { return base + px * dx + py * dy; }
};

inline Gradient makeGradient(const float p[3][2], float a0, float a1, float a2, float inverseArea) {
    const float e1x = p[1][0] - p[0][0], e1y = p[1][1] - p[0][1];
    const float e2x = p[2][0] - p[0][0], e2y = p[2][1] - p[0][1];
    Gradient g;
    g.dx = ((a1 - a0) * e2y - (a2 - a0) * e1y) * inverseArea;
    g.dy = ((a2 - a0) * e1x - (a1 - a0) * e2x) * inverseArea;
    g.base = a0 - p[0][0] * g.dx - p[0][1] * g.dy;
    return g;
}

// What the pixel loops need of a triangle: the rows they may write, its edges and bounds,
// and how depth and colour change across the screen.
struct Setup {
    Rows rows;
    Edge edges[3];
    Gradient z, r, g, b, a;  // colours times q when perspective-correct
    Gradient q;
    std::int64_t minX, maxX, minY, maxY;
};

// A triangle's edges sorted by the side they bound, walked row by row.
struct EdgeWalks {
    EdgeWalk left[3], right[3], flat[3];
    int lefts = 0, rights = 0, flats = 0;

    explicit EdgeWalks(const Setup& s) {
        for (const Edge& e : s.edges) {
            const EdgeWalk walk(e, e.atOrigin + e.stepY * s.minY + e.stepX * s.minX);
            if (walk.kind > 0) {
                left[lefts++] = walk;
            } else if (walk.kind < 0) {
                right[rights++] = walk;
            } else {
                flat[flats++] = walk;
            }
        }
    }

    // The row's span within [lo, hi] (empty when lo > hi); then steps to the next row.
    void row(std::int64_t lo0, std::int64_t* lo, std::int64_t* hi) {
        for (int i = 0; i < lefts; ++i) *lo = std::max(*lo, lo0 + left[i].k), left[i].nextRow();
        for (int i = 0; i < rights; ++i) *hi = std::min(*hi, lo0 + right[i].k), right[i].nextRow();
        for (int i = 0; i < flats; ++i) {
            if (flat[i].value < 0) *hi = *lo - 1;
            flat[i].value += flat[i].stepY;
        }
    }

    void advance(std::int64_t rows) {
        for (int i = 0; i < lefts; ++i) left[i].advance(rows);
        for (int i = 0; i < rights; ++i) right[i].advance(rows);
        for (int i = 0; i < flats; ++i) flat[i].advance(rows);
    }
};

// Narrow triangles (most of a small or far object's) find each row's span from the edge
// functions themselves: for a few columns that costs less than setting up the walk, whose
// divisions dominated such triangles. The pixels inside a row are the same either way.
constexpr std::int64_t kNarrowColumns = 16;

struct DirectSpans {
    std::int64_t value[3];  // each edge's value at (minX, the current row)
    std::int64_t stepX[3], stepY[3];

    explicit DirectSpans(const Setup& s) {
        for (int i = 0; i < 3; ++i) {
            const Edge& e = s.edges[i];
            value[i] = e.atOrigin + e.stepY * s.minY + e.stepX * s.minX;
            stepX[i] = e.stepX, stepY[i] = e.stepY;
        }
    }

    void row(std::int64_t lo0, std::int64_t* lo, std::int64_t* hi) {
        std::int64_t first = *hi + 1, last = *lo - 1;
        for (std::int64_t k = 0, x = lo0; x <= *hi; ++k, ++x) {
            if (value[0] + k * stepX[0] >= 0 && value[1] + k * stepX[1] >= 0 &&
                value[2] + k * stepX[2] >= 0) {
                first = std::min(first, x);
                last = x;
            }
        }
        *lo = first, *hi = last;
        for (int i = 0; i < 3; ++i) value[i] += stepY[i];
    }

    void advance(std::int64_t rows) {
        for (int i = 0; i < 3; ++i) value[i] += rows * stepY[i];
    }
};

// The lanes WideSpans computes edges in: 64-bit ones hold any edge's value; 32-bit ones,
// twice as many a vector, hold a small triangle's (edgesFitLanes32 says whose). Both step in
// unsigned lanes, whose wrapping keeps each value's low bits exact; a value within the lanes'
// range then reads back, sign and all, as itself.
struct Lanes64 {
    using Value = std::uint64_t;
    typedef std::uint64_t Vector __attribute__((vector_size(32)));  // one AVX2 register
    static constexpr int kPerVector = 4;
    static constexpr int kBits = 64;
};
struct Lanes32 {
    using Value = std::uint32_t;
    typedef std::uint32_t Vector __attribute__((vector_size(32)));
    static constexpr int kPerVector = 8;
    static constexpr int kBits = 32;
};

// Whether each edge's value at every column minX .. minX + lanes - 1 of every row of the
// triangle lies within 32-bit lanes' range. An edge function is linear: over that rectangle
// it strays from its value at the top-left corner by at most |stepX| a column and |stepY| a
// row. (A bound, not the extremes: cheap enough for a triangle of one pixel.)
inline bool edgesFitLanes32(const Setup& s, int lanes) {
    std::uint64_t most = 0;
    for (const Edge& e : s.edges) {
        const std::int64_t corner = e.atOrigin + e.stepY * s.minY + e.stepX * s.minX;
        most |= static_cast<std::uint64_t>(std::abs(corner) + std::abs(e.stepX) * (lanes - 1) +
                                           std::abs(e.stepY) * (s.maxY - s.minY));
    }
    return most < (std::uint64_t{1} << 31);
}

// DirectSpans with the columns tested all at once: each edge's values at Lanes columns (8 or
// 16, at least the triangle's), stepped a row at a time; a column is covered where no edge
// is negative, and since a convex triangle's row is one run, its first and last covered
// columns are the span. The fast paths' rows are found this way; the pixel loop keeps
// DirectSpans, so the two are held to each other.
template <int Lanes, class L>
struct WideSpans {
    static_assert(Lanes == 8 || Lanes == 16, "eight or sixteen columns");
    using Vector = typename L::Vector;
    static constexpr int kVectors = Lanes / L::kPerVector;
    Vector value[3][kVectors];  // each edge's at columns minX + lane of the current row
    Vector stepY[3];
    std::uint32_t columns;  // the lanes within [minX, maxX]

    explicit WideSpans(const Setup& s) {
        for (int i = 0; i < 3; ++i) {
            const Edge& e = s.edges[i];
            const std::int64_t first = e.atOrigin + e.stepY * s.minY + e.stepX * s.minX;
            // Lane k: first + k * stepX, in vectors (low bits, like the rest).
            const auto step = static_cast<typename L::Value>(e.stepX);
            Vector lane;
            for (int k = 0; k < L::kPerVector; ++k) lane[k] = static_cast<typename L::Value>(k);
            value[i][0] = static_cast<typename L::Value>(first) + lane * step;
            for (int f = 1; f < kVectors; ++f)
                value[i][f] =
                    value[i][f - 1] + static_cast<typename L::Value>(step * L::kPerVector);
            stepY[i] = Vector{} + static_cast<typename L::Value>(e.stepY);  // the low bits
        }
        columns = static_cast<std::uint32_t>((std::uint64_t{1} << (s.maxX - s.minX + 1)) - 1);
    }

    // The covered columns of the current row, one bit each: each lane's sign, where any edge
    // is negative, moved to the lane's bit.
    std::uint32_t covered() const {
        Vector lane, uncovered = {};
        for (int k = 0; k < L::kPerVector; ++k) lane[k] = k;
        for (int f = 0; f < kVectors; ++f) {
            const Vector outside = value[0][f] | value[1][f] | value[2][f];
            uncovered |= (outside >> (L::kBits - 1)) << (lane + L::kPerVector * f);
        }
        std::uint64_t bits = 0;
        for (int k = 0; k < L::kPerVector; ++k) bits |= uncovered[k];
        return ~static_cast<std::uint32_t>(bits) & columns;
    }

    void row(std::int64_t lo0, std::int64_t* lo, std::int64_t* hi) {
        const std::uint32_t mask = covered();
        for (int i = 0; i < 3; ++i)
            for (int f = 0; f < kVectors; ++f) value[i][f] += stepY[i];
        if (mask == 0) {
            *hi = *lo - 1;
            return;
        }
        *lo = lo0 + __builtin_ctz(mask);
        *hi = lo0 + 31 - __builtin_clz(mask);
    }

    void advance(std::int64_t rows) {
        for (int i = 0; i < 3; ++i)
            for (int f = 0; f < kVectors; ++f)
                value[i][f] += stepY[i] * static_cast<typename L::Value>(rows);
    }
};

}  // namespace quenlith::raster
