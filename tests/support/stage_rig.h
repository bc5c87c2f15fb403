// A stage built from a stage file on a headless device, at play (no overlay), drawn one
// frame at a time as the frame loop would; for benchmarks and the fuzzer. Every frame is
// drawn in full, though it repeats the last one.
#pragma once

#include <istream>
#include <memory>
#include <string>

#include "stage/stage.h"
#include "support/headless_device.h"

namespace quenlith::test {

class StageRig {
public:
    // threads: the device's (0, its default); asNeeded: device::Options::threadsAsNeeded.
    explicit StageRig(int threads = 0, bool asNeeded = true);
    ~StageRig();

    // Builds the rows of the file (or stream) as the construct-stage state does.
    void load(std::istream& in);
    void loadFile(const std::string& path);
    // Clear, begin, the stage's drawing, end, present.
    void frame();

    HeadlessDevice device;
    std::unique_ptr<Stage> stage;
};

}  // namespace quenlith::test
