/*
 * Drives the stage through its states and owns the current state and the placed objects, deleting
 * both at the end.
 */
#include "stage/stage.h"

#include "stage/states/states.h"

FadeOverlay::FadeOverlay()
    : vertices{{0.0f, 800.0f, 0.0f, 1.0f, 0xFF000000},
               {0.0f, 0.0f, 0.0f, 1.0f, 0xFF000000},
               {800.0f, 800.0f, 0.0f, 1.0f, 0xFF000000},
               {800.0f, 0.0f, 0.0f, 1.0f, 0xFF000000}},
      alpha(255) {}

Stage::Stage(IDirect3DDevice9* device_)
    : device(device_),
      state(new State_LoadingStageConstructFile()),
      objects(),
      fade(),
      stageName() {}

Stage::~Stage() {
    for (StageObject* object : objects) {
        if (object->mesh != nullptr) object->mesh->Release();
        delete object;
    }
    delete state;
}

void Stage::update() {
    int result;
    do {
        State<Stage>* next = nullptr;
        result = state->update(this, &next);
        if (next != nullptr) {
            // Deleted only after its update has returned, since the old state is still running
            // while it sets next; result 1 then runs the successor at once.
            delete state;
            state = next;
        }
    } while (result == 1);
}
