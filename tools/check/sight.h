// Why an object the play frame drew shows no pixel, asked of the same frame: its triangles
// as the device placed, clipped, culled and covered them, and the plane's owner of each pixel
// centre they would have covered.
#pragma once

#include <d3d9.h>

#include <cstddef>
#include <vector>

#include "device/inspect.h"
#include "run/play_frame.h"

struct StageObject;

namespace quenlith::check {

enum class Unseen {
    ZeroSize,     // no face of it has an area: a line or a point
    AroundEye,    // it encloses the eye: every face is seen from behind, and culled
    EdgeOn,       // flat, and its plane passes through the eye or nearly (within 3 degrees)
    OutsideView,  // no face that faces the eye reaches into the view
    AtEdge,       // a sliver of it reaches into the view, covering no pixel centre
    TooSmall,     // faces in the view, but covering no pixel centre
    TooLarge,     // faces the device says it lost for their size (a corner too far out to
                  // place, or a part in view lost to the floats' rounding), or that cover
                  // pixel centres where nothing else shows, yet drew none
    Hidden,       // its faces' pixels all show nearer objects
};

struct Sight {
    Unseen why = Unseen::TooSmall;
    std::vector<std::size_t> hiders;  // for Hidden: the objects shown where it would be
};

// Asks the frame just drawn on a device (its view and projection still set) about its objects.
class SightFinder {
public:
    explicit SightFinder(const run::PlayFrame& frame) : frame_(frame) {}
    // `object` is the frame's stage object `self`, which showed no pixel. Sets the device's
    // world transform as the object's draw does.
    Sight whyUnseen(IDirect3DDevice9* device, StageObject& object, std::size_t self);

private:
    const run::PlayFrame& frame_;
    std::vector<std::size_t> marks_;  // by object: the last object (+ 1) it was found hiding
    device::MeshFate fate_;           // the last object's, its room kept for the next
};

}  // namespace quenlith::check
