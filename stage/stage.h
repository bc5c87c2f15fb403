// The stage: the device it draws with, its current state, its placed objects, the fade
// overlay and its name. States are nested classes and reach these fields directly.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <string>
#include <vector>

#include "state/state.h"

// A pre-transformed, coloured vertex: XYZRHW | DIFFUSE, 20 bytes.
struct FadeVertex {
    float x;
    float y;
    float z;
    float rhw;
    DWORD color;
};
static_assert(sizeof(FadeVertex) == 20, "the overlay is drawn with a stride of 20");

// The black quad over the whole back buffer; drawn while alpha is above 0. The alpha byte
// of every vertex colour equals alpha.
struct FadeOverlay {
    FadeOverlay();

    FadeVertex vertices[4];
    BYTE alpha;
};

// One placed mesh; mesh may be null (an object row of an unknown shape).
struct StageObject {
    void draw(IDirect3DDevice9* device);

    int x;
    int y;
    ID3DXMesh* mesh;
};

class Stage {
public:
    class State_LoadingStageConstructFile;
    class State_OpenError;
    class State_Idle;
    class State_ConstructStage;
    class State_FadeIn;
    class State_StartGame;
    class State_Gaming;

    // Borrows the device; makes no call on it.
    explicit Stage(IDirect3DDevice9* device);
    // Releases the meshes, then deletes the state; never touches the device.
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // The state driver: runs the current state, installs its successor, and runs again
    // while the result is 1.
    void update();
    void draw();

    IDirect3DDevice9* device;
    State<Stage>* state;
    std::vector<StageObject*> objects;
    FadeOverlay fade;
    std::string stageName;
};
