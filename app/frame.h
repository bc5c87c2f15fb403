// The program's device and its frame turn, which wWinMain and every tool that shows a stage
// as the program does share: a tool's frame is then the program's by construction.
#pragma once

#include <d3d9.h>
#include <windows.h>

class Stage;

// The back buffer the program draws into; the camera's projection fills it.
constexpr int kBackBufferWidth = 640;
constexpr int kBackBufferHeight = 480;
// What each frame is cleared to before the stage draws.
extern const D3DCOLOR kClearColour;

// Makes the program's device for the window: a windowed 640 x 480 back buffer with a
// depth buffer, hardware vertex processing if the runtime offers it, else software. Gives
// the last CreateDevice's result; *device is null unless it succeeded.
HRESULT createProgramDevice(IDirect3D9* direct3d, HWND window, IDirect3DDevice9** device);

// One turn of the program's frame loop after the stage's update: clear, Stage::draw in a
// scene, Present.
void drawFrame(IDirect3DDevice9* device, Stage& stage);
