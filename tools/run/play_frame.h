// The stage's first frame in play, drawn as the program draws it, with the device's
// inspection plane saying which object each pixel shows. The checker asks it what an author
// would see of each object; the preview asks it which object was clicked.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class Stage;

namespace quenlith::run {

// The first frame in play: the fade (64 frames) and the banner (120) are over.
constexpr int kPlayFrame = 190;
constexpr std::uint32_t kNoObject = 0xFFFFFFFFu;

struct PlayFrame {
    // Each pixel's object, top row first (its index in stage.objects), kNoObject where none
    // shows. 32 bits, as the plane's draws are: a frame's 307,200 of them are most of what a
    // tool holds for a small stage.
    std::vector<std::uint32_t> objects;
    // How many pixels each object shows.
    std::vector<std::size_t> pixels;
    // By object: where another object gives every pixel it shows the colour it gave it (the
    // device's sameColourPlane), the one that does so at most of them; else kNoObject. Such
    // an object may change nothing: the frame without it says.
    std::vector<std::uint32_t> repeats;
    bool drawn = false;  // false when the device has no plane (not one of ours)
};

// The program's frame turn (app/frame.h, drawFrame) on a stage brought to the frame's update,
// on a device whose inspection plane is turned on here. Which recorded call drew each object
// is counted as the plane counts calls: the clear is call 0, and the stage's own draw is
// watched through each object's mesh (its DrawSubset), the meshes being put back afterwards.
PlayFrame drawPlayFrame(IDirect3DDevice9* device, Stage& stage);

}  // namespace quenlith::run
