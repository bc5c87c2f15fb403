// Stage files no author meant: each runs headless into the banner and play with a
// defined result, and never crashes, hangs or touches memory it should not (the sanitizer
// build runs these too).
#include <gtest/gtest.h>

#include <climits>
#include <sstream>

#include "stage/states/states.h"
#include "support/headless_device.h"
#include "support/headless_program.h"

namespace quenlith::test {
namespace {

// Runs odd stage files through the whole headless program and looks for ink, meaning pixels other
// than the clear colour, in bands of the presented frames. The name is looked for in rows 150 to
// 209 and the banner in rows 210 to 269. The last test skips the program and drives the construct
// state directly, counting the objects it builds.
bool anyInk(const Picture& p, int y0, int y1) {
    // The row y1 is left out, so the name and banner bands meet at 210 without sharing a row.
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < 640; ++x)
            if (p.at(x, y) != 0x282850) return true;
    return false;
}

TEST(HostileStage, odd_files_run_into_play_with_a_defined_picture) {
    struct Case {
        const char* what;
        std::string bytes;
        bool nameShown;  // ink in the name's line above the banner
    };
    // The explicit length keeps the text after the embedded NUL. The literal has 40 characters, so
    // 41 also takes in its terminator, and a NUL follows the last newline.
    const std::string nul("StageName,AB\0CD\nObject,Box,0,0,10,10,10\n", 41);
    // Where StageName comes after the odd rows, ink in the name's line also shows that reading
    // went on past them.
    const Case cases[] = {
        {"NUL ends the line's text", nul, true},
        {"only commas", ",,,,,\n,\n", false},
        {"only comments", "/a\n//b\n/", false},
        {"lone carriage returns", "\r\r\rStageName,A\rB\r\r", false},
        {"name after lone CRs in one line stays in that line's first field", "StageName,X\rY\n",
         true},
        {"numbers beyond 32 bits",
         "Object,Sphere,99999999999,-99999999999,99999999999\nStageName,N\n", true},
        {"positions at the 32-bit limits",
         "Object,Box,2147483647,2147483647,10,10,10\nObject,Sphere,-2147483648,-2147483648,"
         "10\nStageName,N\n",
         true},
        {"sizes of 0, negative and 2^31-1",
         "Object,Sphere,0,0,0\nObject,Box,0,0,0,0,0\nObject,Sphere,0,0,-1\nObject,Box,0,0,-1,-1,-"
         "1\n"
         "Object,Sphere,0,0,2147483647\nObject,Box,0,0,2147483647,2147483647,2147483647\nStageName,"
         "N\n",
         true},
        {"invalid Shift-JIS in the name", "StageName,\x81\x20\xFF\x83\n", true},
        {"invalid UTF-8 in the name", "StageName,\xE3\x81\xC0\xAF\xED\xA0\x80\n", true},
        {"a 1 MB field", "Object,Sphere," + std::string(1 << 20, '7') + ",0,20\nStageName,N\n",
         true},
    };
    for (const Case& c : cases) {
        HeadlessProgram program;
        program.writeStageFile(c.bytes);
        program.keepFrames({66, 190});
        const ProgramRun run = program.run(190);
        EXPECT_EQ(run.exitCode, 0) << c.what;
        EXPECT_TRUE(run.messageBoxes.empty()) << c.what;
        // Stops the test here if the frame was not kept, since at(66) below would throw.
        ASSERT_EQ(run.frames.count(66), 1u) << c.what;
        EXPECT_TRUE(anyInk(run.frames.at(66), 210, 270)) << c.what << ": the banner";
        // False leaves the name's line unchecked; it does not require it to be blank.
        if (c.nameShown) {
            EXPECT_TRUE(anyInk(run.frames.at(66), 150, 210)) << c.what << ": the name";
        }
        // Closing after frame 190 still lets one more frame through, hence 191.
        EXPECT_EQ(run.framesPresented, 191) << c.what;
    }
}

TEST(HostileStage, a_10_megabyte_line_is_kept_whole_and_drawn_where_it_falls) {
    HeadlessProgram program;
    program.writeStageFile("StageName," + std::string(10 << 20, 'W') + "\n");
    program.keepFrames({65});
    const ProgramRun run = program.run(66);
    EXPECT_EQ(run.exitCode, 0);
    // Centred far beyond the screen's edges, the middle of the name fills its whole line.
    const Picture& p = run.frames.at(65);
    EXPECT_TRUE(anyInk(p, 150, 210));
    EXPECT_TRUE(anyInk(p, 210, 270));
}

TEST(HostileStage, a_million_object_rows_build_a_million_records) {
    std::string bytes;
    for (int i = 0; i < 1000000; ++i) bytes += "Object,Cone,1,2\n";
    std::istringstream in(bytes);
    // Declared before the stage, so it is destroyed after it.
    HeadlessDevice device;
    Stage stage(device.get());
    Stage::State_ConstructStage construct(readConstructTable(in));
    State<Stage>* next = nullptr;
    EXPECT_EQ(construct.update(&stage, &next), 1);
    // The update hands over the following state through the pointer, and the test must free it.
    delete next;
    EXPECT_EQ(stage.objects.size(), 1000000u);
    EXPECT_EQ(stage.objects.back()->y, 2);
}

}  // namespace
}  // namespace quenlith::test
