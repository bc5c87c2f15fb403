// One row's run of the pixel centres a triangle covers, as coveredRows (rasterizer.h) gives
// them: apart, so that a reader of the device's inspection (device/inspect.h) takes the runs
// without the rasteriser's header.
#pragma once

#include <cstdint>

namespace quenlith::raster {

struct CoveredRow {
    std::int32_t y, first, last;  // the pixel centres [first, last] of row y
};

}  // namespace quenlith::raster
