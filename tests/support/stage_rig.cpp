/*
 * Builds a stage from construct text on a 640 x 480 headless device and draws it frame by frame,
 * with the overlay hidden.
 */
#include "support/stage_rig.h"

#include <fstream>

#include "stage/states/states.h"

namespace quenlith::test {

namespace {

device::Options rigOptions(int threads, bool asNeeded) {
    device::Options options;
    options.threads = threads;
    options.threadsAsNeeded = asNeeded;
    options.repeatedFramesKept = false;
    return options;
}

}  // namespace

StageRig::StageRig(int threads, bool asNeeded)
    : device(640, 480, true, rigOptions(threads, asNeeded)) {}

StageRig::~StageRig() {
    // Drops the stage while the device is still alive, whatever the order of the members.
    stage.reset();
}

void StageRig::load(std::istream& in) {
    stage = std::make_unique<Stage>(device.get());
    Stage::State_ConstructStage construct(readConstructTable(in));
    State<Stage>* next = nullptr;
    construct.update(stage.get(), &next);
    // Only construction is wanted, so the state to follow is discarded unrun; deleting null is
    // harmless.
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
