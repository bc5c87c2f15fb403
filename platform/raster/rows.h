// Which rows of the target a worker owns. Rows are dealt out in stripes so that workers
// never write the same pixel; every pixel's value is computed the same way whichever worker
// owns its row, so any number of workers gives the same bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace quenlith::raster {

// The rows one worker owns: stripes of stripeHeight rows dealt round-robin to the workers.
struct Rows {
    int stripeHeight = 1;
    int stripes = 1;
    int index = 0;
    bool owns(std::int64_t y) const {
        return stripes == 1 || (y / stripeHeight) % stripes == index;
    }
};

// Walks Rows row by row without dividing: start at a row, then next() for each row below.
class RowCursor {
public:
    RowCursor(const Rows& rows, std::int64_t y)
        : rows_(rows),
          inStripe_(rows.stripes == 1 ? 0 : static_cast<int>(y % rows.stripeHeight)),
          stripe_(rows.stripes == 1 ? 0
                                    : static_cast<int>((y / rows.stripeHeight) % rows.stripes)) {}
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
        const int skipped =
            rows_.stripeHeight - inStripe_ + (stripesAhead - 1) * rows_.stripeHeight;
        stripe_ = rows_.index;
        inStripe_ = 0;
        return skipped;
    }

private:
    const Rows& rows_;
    int inStripe_;
    int stripe_;
};

// For one worker, how many of its rows lie above each row of a target: whether a run of
// rows holds any of the worker's, in two reads.
class OwnedRows {
public:
    OwnedRows() = default;  // one worker: every row is its own
    OwnedRows(const Rows& rows, int height) : above_(static_cast<std::size_t>(height) + 1, 0) {
        for (int y = 0; y < height; ++y) above_[y + 1] = above_[y] + (rows.owns(y) ? 1 : 0);
    }
    // Rows first..last, inclusive, clamped to the target.
    bool touches(std::int64_t first, std::int64_t last) const {
        if (above_.empty()) return true;
        const std::int64_t end = static_cast<std::int64_t>(above_.size()) - 1;
        first = first < 0 ? 0 : first;
        last = last >= end ? end - 1 : last;
        return first <= last && above_[static_cast<std::size_t>(last) + 1] -
                                        above_[static_cast<std::size_t>(first)] >
                                    0;
    }

private:
    std::vector<int> above_;
};

}  // namespace quenlith::raster
