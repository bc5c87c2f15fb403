// Which object a pixel of the picture shows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quenlith::run {
class StageRun;
}

namespace quenlith::preview {

class ObjectPicker {
public:
    virtual ~ObjectPicker() = default;
    // The index of the stage object seen at (x, y), in the construct state's order.
    virtual std::optional<std::size_t> objectAt(int x, int y) = 0;
    // Each pixel's object index + 1 (0: none), for outlining; empty when unknown.
    virtual const std::vector<std::uint32_t>& plane() = 0;
};

// Draws the stage's first frame in play once more, as the checker draws it, on a device of
// its own, and reads which object each pixel shows from the device's inspection plane, the
// first time a pixel is asked for, unless it is given the plane already drawn. Objects do not move,
// so the play frame answers for every frame the preview shows (the fade and the banner over them
// are not objects).
class PlanePicker : public ObjectPicker {
public:
    explicit PlanePicker(run::StageRun& run, std::vector<std::uint32_t> plane = {})
        : run_(run), drawn_(!plane.empty()), plane_(std::move(plane)) {}
    std::optional<std::size_t> objectAt(int x, int y) override;
    const std::vector<std::uint32_t>& plane() override;

private:
    run::StageRun& run_;
    bool drawn_ = false;
    std::vector<std::uint32_t> plane_;
};

}  // namespace quenlith::preview
