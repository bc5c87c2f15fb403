// The device's worker threads change nothing in the picture.
#include <gtest/gtest.h>

#include <string>

#include "device/inspect.h"
#include "support/headless_device.h"
#include "support/headless_program.h"

namespace quenlith::test {
namespace {

std::string crowdedStage() {
    std::string stage = "StageName,Crowd\n";
    for (int i = 0; i < 400; ++i) {
        const int x = -150 + (i % 20) * 15, y = -110 + (i / 20) * 11;
        stage += i % 2 ? "Object,Box," + std::to_string(x) + "," + std::to_string(y) + ",20,30,40\n"
                       : "Object,Sphere," + std::to_string(x) + "," + std::to_string(y) + ",12\n";
    }
    return stage;
}

TEST(DeviceThreads, any_number_of_workers_gives_the_same_bytes) {
    const int counts[] = {1, 2, 3, 7, 16};
    std::map<int, Picture> byThreads[5];
    for (int k = 0; k < 5; ++k) {
        const ScopedDeviceThreads threads(counts[k]);
        HeadlessProgram program;
        program.writeStageFile(crowdedStage());
        program.keepFrames({40, 70});
        byThreads[k] = program.run(70).frames;
    }
    for (int frame : {40, 70}) {
        const Picture& one = byThreads[0].at(frame);
        for (int k = 1; k < 5; ++k)
            EXPECT_EQ(one.pixels, byThreads[k].at(frame).pixels) << counts[k] << " workers, frame " << frame;
        int drawn = 0;
        for (std::uint32_t p : one.pixels) drawn += (p & 0xFFFFFF) != 0x282850;
        EXPECT_GT(drawn, 100000) << "the crowd covers much of frame " << frame;
    }
}

}  // namespace
}  // namespace quenlith::test
