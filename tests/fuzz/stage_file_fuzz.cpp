// libFuzzer target: any bytes as "stage02.dat", read, built into a stage on the software
// device, and drawn for one frame at play with the banner and its stage name.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "stage/states/states.h"
#include "support/stage_rig.h"

namespace {

struct Rig {
    // One thread: the pixels are the same for any number, and workers sharing the fuzzer's
    // coverage counters would make every input ten times slower.
    quenlith::test::StageRig stage{1};
    ID3DXFont* font = nullptr;

    Rig() { font = quenlith::test::bannerFont(stage.device.get()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    rig.stage.load(in);
    Stage& stage = *rig.stage.stage;

    // Draw as in the banner's frames: the banner (with the stage name), the objects, and an
    // overlay half faded.
    auto* banner = new Stage::State_StartGame();
    rig.font->AddRef();
    banner->font = rig.font;
    delete stage.state;
    stage.state = banner;
    stage.fade.alpha = 128;
    rig.stage.frame();
    rig.stage.stage.reset();
    return 0;
}
