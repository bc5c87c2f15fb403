// Which object a pixel of the picture shows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quenlith::preview {

class StageRun;

class ObjectPicker {
public:
    virtual ~ObjectPicker() = default;
    // The index of the stage object seen at (x, y), in the construct state's order.
    virtual std::optional<std::size_t> objectAt(int x, int y) = 0;
    // Each pixel's object index + 1 (0: none), for outlining; empty when unknown.
    virtual const std::vector<std::uint32_t>& plane() = 0;
};

// Draws the stage once more on a device of its own, each object in a flat colour that
// encodes its index, the first time a pixel is asked for. When the device can say which
// draw last wrote each pixel (the inspection plane the checker will share), a picker that
// reads that plane takes this one's place behind the same interface.
class IndexColourPicker : public ObjectPicker {
public:
    explicit IndexColourPicker(StageRun& run) : run_(run) {}
    std::optional<std::size_t> objectAt(int x, int y) override;
    const std::vector<std::uint32_t>& plane() override;

private:
    StageRun& run_;
    bool drawn_ = false;
    std::vector<std::uint32_t> plane_;
};

}  // namespace quenlith::preview
