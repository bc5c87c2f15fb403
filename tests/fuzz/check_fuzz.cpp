// libFuzzer target: the stage checker's account of any bytes. It walks the rows through the
// program's own construct-stage state, so it must count the objects that state builds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "check/stage_check.h"
#include "stage/states/states.h"
#include "support/stage_rig.h"

namespace {

struct Rig {
    quenlith::test::StageRig stage{1};
    quenlith::check::StageChecker checker;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes);
    rig.stage.load(in);
    const std::size_t objects = rig.stage.stage->objects.size();
    rig.stage.stage.reset();
    std::istringstream again(bytes);
    const quenlith::check::Report report = rig.checker.check(again);
    if (report.objects != objects) std::abort();
    for (const auto& finding : report.findings)
        if (finding.line == 0 || finding.text.empty()) std::abort();
    return 0;
}
