#include "support/stage_rig.h"

#include <fstream>

#include "device/inspect.h"
#include "stage/states/states.h"

namespace quenlith::test {

StageRig::StageRig() {
    device::setRepeatedFramesKept(false);
}

StageRig::~StageRig() {
    stage.reset();
    device::setRepeatedFramesKept(true);
}

void StageRig::load(std::istream& in) {
    stage = std::make_unique<Stage>(device.get());
    Stage::State_ConstructStage construct(readConstructTable(in));
    State<Stage>* next = nullptr;
    construct.update(stage.get(), &next);
    delete next;
    stage->fade.alpha = 0;
    // As at play: blending was left on by the overlay.
    enableOverBlend(device.get());
}

void StageRig::loadFile(const std::string& path) {
    std::ifstream file(path);
    load(file);
}

void StageRig::frame() {
    drawFrame(device.get(), [this] {
        if (stage) stage->draw();
    });
}

}  // namespace quenlith::test
