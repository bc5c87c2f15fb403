// libFuzzer target: any bytes as a stage file, read and built into a stage by the
// construct-stage state on the software device, without drawing: fast enough to run
// millions of inputs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "stage/states/states.h"
#include "support/stage_rig.h"

namespace {

struct Rig {
    quenlith::test::StageRig stage{1};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    // The last input's stage goes only after this one is built: the helper library hands out
    // the geometry of a shape still in use instead of making it again, and inputs a mutation
    // apart share most of their shapes. Each input is still built and torn down whole.
    const std::unique_ptr<Stage> last = std::move(rig.stage.stage);
    rig.stage.load(in);
    return 0;
}
