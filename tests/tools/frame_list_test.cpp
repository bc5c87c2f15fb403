// The frames tool's list of frames: what it takes, and what it refuses (the tool then exits
// with 2 before running anything).
#include "frames/frame_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(FrameList, takes_numbers_and_ranges_from_one_to_a_million_and_nothing_else) {
    struct Case {
        const char* list;
        bool taken;
        std::set<int> frames;
    };
    // The cases stand on both sides of the limits: 1000000 passes alone and as a range's end while
    // 1000001 does not, 5-5 is a range of one frame while 3-1 runs backwards, and leading zeros
    // pass while a sign or a space does not.
    const Case cases[] = {
        {"1,3-4,66", true, {1, 3, 4, 66}},
        {"5-5,2", true, {2, 5}},
        {"1000000", true, {1000000}},
        {"999999-1000000", true, {999999, 1000000}},
        {"0001", true, {1}},
        {"1000001", false, {}},
        {"+3", false, {}},
        {"1-+3", false, {}},
        {" 3", false, {}},
        {"3 ", false, {}},
        {"0", false, {}},
        {"3-1", false, {}},
        {"1,,2", false, {}},
        {"1,", false, {}},
        {"-3", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        std::set<int> frames;
        const bool taken = quenlith::tools::parseFrameList(c.list, &frames);
        EXPECT_EQ(taken, c.taken) << "'" << c.list << "'";
        // What a refused list leaves in the set is not compared: "1,,2" may fail after its 1 was
        // stored.
        if (c.taken) {
            EXPECT_EQ(frames, c.frames) << "'" << c.list << "'";
        }
    }
}

}  // namespace
