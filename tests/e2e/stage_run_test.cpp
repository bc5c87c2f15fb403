// Whole runs of the program, headless, read from the presented frames.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <utility>

#include "d3dx/inspect.h"
#include "device/inspect.h"
#include "stagefile/construct_table.h"
#include "support/headless_program.h"
#include "text/narrow_text.h"

namespace quenlith::test {
namespace {

constexpr std::uint32_t kClear = 0x282850;

// The clear colour under black at this alpha, each channel rounded to the nearest byte.
std::uint32_t darkened(int alpha) {
    auto channel = [alpha](int c) {
        return static_cast<std::uint32_t>(std::lround(c * (255.0 - alpha) / 255.0));
    };
    return channel(0x28) << 16 | channel(0x28) << 8 | channel(0x50);
}

// Ink of anything but the clear colour inside the rectangle: its bounding box, or none.
struct Ink {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    bool any() const { return left <= right; }
};
Ink inkIn(const Picture& p, int x0, int y0, int x1, int y1) {
    Ink ink;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (p.at(x, y) != kClear) {
                ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

bool bannerShown(const Picture& p) {
    return inkIn(p, 0, 210, 640, 270).any();
}

bool allBlack(const Picture& p) {
    for (std::uint32_t px : p.pixels)
        if ((px & 0xFFFFFF) != 0) return false;
    return true;
}

TEST(StageRun, fade_banner_and_play_follow_the_frame_table) {
    HeadlessProgram program;
    program.writeStageFile("StageName,Test Stage\n");  // no objects: the banner alone
    std::vector<int> shown;
    std::vector<std::string> wrong;
    Picture frame184;
    // Rows of the frame table: the overlay's alpha in fade frames.
    const std::map<int, int> alphaAt = {{1, 255}, {2, 251}, {32, 131}, {63, 7}, {64, 3}};
    std::uint32_t previous = 0;
    program.onFrame([&](HWND, int frame, const Picture& p) {
        if (frame <= 64) {
            const auto row = alphaAt.find(frame);
            if (row != alphaAt.end() &&
                (p.at(5, 5) != darkened(row->second) || p.at(320, 400) != darkened(row->second)))
                wrong.push_back("frame " + std::to_string(frame));
            // Between the rows, every frame a little lighter than the one before.
            if (frame > 1 && (p.at(5, 5) & 0xFF) <= (previous & 0xFF))
                wrong.push_back("frame " + std::to_string(frame) + " not lighter");
            previous = p.at(5, 5);
        } else if (p.at(5, 5) != kClear) {
            wrong.push_back("overlay left in frame " + std::to_string(frame));
        }
        if (frame >= 65 && frame < 190 && bannerShown(p)) shown.push_back(frame);
        if (frame == 184) frame184 = p;
        if (frame > 184 && p.pixels != frame184.pixels)
            wrong.push_back("frame " + std::to_string(frame) + " changed");
    });
    program.keepFrames({1, 64, 65});
    const ProgramRun run = program.run(240);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(wrong.empty()) << wrong.front();
    EXPECT_TRUE(allBlack(run.frames.at(1)));
    EXPECT_EQ(run.frames.at(64).at(5, 5), 0x28284fu) << "alpha 3 over the clear colour";
    EXPECT_EQ(run.frames.at(65).at(5, 5), kClear);

    std::vector<int> expected;
    for (auto [first, last] :
         {std::pair{65, 74}, {84, 94}, {104, 114}, {124, 134}, {144, 154}, {164, 174}})
        for (int f = first; f <= last; ++f) expected.push_back(f);
    EXPECT_EQ(shown, expected);
}

TEST(StageRun, banner_is_centred_with_the_name_sixty_pixels_above) {
    HeadlessProgram program;
    program.writeStageFile("StageName,Test Stage\n");
    program.keepFrames({65});
    const Picture p = program.run(65).frames.at(65);
    // "Game Start !" is 12 cells of 30 in a 60-pixel line: its box is (140, 210)-(500, 270).
    const Ink banner = inkIn(p, 0, 210, 640, 270);
    const Ink name = inkIn(p, 0, 150, 640, 210);
    ASSERT_TRUE(banner.any());
    ASSERT_TRUE(name.any());
    EXPECT_FALSE(inkIn(p, 0, 0, 640, 150).any());
    EXPECT_FALSE(inkIn(p, 0, 270, 640, 480).any());
    EXPECT_GE(banner.left, 140);
    EXPECT_LT(banner.right, 500);
    EXPECT_NEAR((banner.left + banner.right) / 2.0, 320, 8);
    // "Test Stage" is 10 cells: (170, 150)-(470, 210).
    EXPECT_GE(name.left, 170);
    EXPECT_LT(name.right, 470);
    EXPECT_NEAR((name.left + name.right) / 2.0, 320, 8);

    EXPECT_NEAR(banner.top - name.top, 60, 3);
}

TEST(StageRun, an_empty_stage_name_draws_no_name) {
    HeadlessProgram program;
    program.writeStageFile("Object,Cone,0,0\n");
    program.keepFrames({65});
    const Picture p = program.run(65).frames.at(65);
    EXPECT_TRUE(inkIn(p, 0, 210, 640, 270).any());
    EXPECT_FALSE(inkIn(p, 0, 0, 640, 210).any());
}

TEST(StageRun, missing_or_unreadable_stage_file_shows_the_box_once_then_stays_black) {
    // The box stays as it is; stderr names the file and the system's reason.
    const struct {
        std::string kind, stderrLine;
    } cases[] = {
        {"missing", "quenlith: cannot open stage02.dat: No such file or directory"},
        {"directory", "quenlith: cannot read stage02.dat: Is a directory"},
        {"unreadable", "quenlith: cannot open stage02.dat: Permission denied"},
    };
    for (const auto& c : cases) {
        const char* kind = c.kind.c_str();
        HeadlessProgram program;
        if (c.kind == "directory")
            std::filesystem::create_directory(program.directory() + "/stage02.dat");
        if (c.kind == "unreadable") {
            if (geteuid() == 0) continue;  // root reads everything
            program.writeStageFile("StageName,X\n");
            chmod((program.directory() + "/stage02.dat").c_str(), 0);
        }
        program.keepFrames({1, 2, 100});
        testing::internal::CaptureStderr();
        const ProgramRun run = program.run(100);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.substr(0, err.find('\n')), c.stderrLine) << kind;
        EXPECT_EQ(run.exitCode, 0) << kind;
        ASSERT_EQ(run.messageBoxes.size(), 1u) << kind;
        EXPECT_EQ(run.messageBoxes[0].text, "ファイルオープンに失敗しました");
        EXPECT_EQ(run.messageBoxes[0].caption, "");
        EXPECT_EQ(run.messageBoxes[0].framesPresentedBefore, 0) << "before the first frame";
        for (int f : {1, 2, 100}) EXPECT_TRUE(allBlack(run.frames.at(f))) << kind << " frame " << f;
    }
}

TEST(StageRun, empty_stage_file_builds_nothing_and_is_fading_after_frame_one) {
    HeadlessProgram program;
    program.writeStageFile("");
    program.keepFrames({1, 2});
    const ProgramRun run = program.run(2);
    EXPECT_TRUE(run.messageBoxes.empty());
    EXPECT_TRUE(allBlack(run.frames.at(1)));
    EXPECT_EQ(run.frames.at(2).at(320, 240), darkened(251)) << "the fade-in state took frame 2";
}

TEST(StageRun, stage_file_is_closed_before_the_first_frame) {
    HeadlessProgram program;
    program.writeStageFile(sampleStage("stage02.dat"));
    int open = -1;
    program.onFrame([&](HWND, int frame, const Picture&) {
        if (frame != 1) return;
        open = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ignored;
            if (std::filesystem::read_symlink(fd.path(), ignored).filename() == "stage02.dat")
                ++open;
        }
    });
    program.run(1);
    EXPECT_EQ(open, 0);
}

TEST(StageRun, closing_during_fade_banner_or_play_ends_cleanly_and_frees_everything) {
    for (int closeAfter : {1, 30, 100, 200}) {
        HeadlessProgram program;
        program.writeStageFile(sampleStage("stage02.dat"));
        const ProgramRun run = program.run(closeAfter);
        EXPECT_EQ(run.exitCode, 0) << closeAfter;
        EXPECT_EQ(run.framesPresented, closeAfter + 1);
        EXPECT_EQ(d3dx::liveFonts(), 0) << "the font is released by " << closeAfter;
        EXPECT_EQ(device::liveDevices(), 0) << "meshes and device are released by " << closeAfter;
    }
}

// Frame 65, the banner's first, of a stage file.
std::vector<std::uint32_t> bannerFrame(const std::string& stage) {
    HeadlessProgram program;
    program.writeStageFile(stage);
    program.keepFrames({65});
    return program.run(65).frames.at(65).pixels;
}

TEST(StageRun, shift_jis_and_utf8_stage_names_render_alike) {
    const auto shiftJis = bannerFrame(sampleStage("stage02-sjis.dat"));
    std::string utf8 = sampleStage("stage02-sjis.dat");
    const std::string sjisName = "\x91\xe6\x93\xf1\x96\xca";  // 第二面
    ASSERT_NE(utf8.find(sjisName), std::string::npos);
    utf8.replace(utf8.find(sjisName), sjisName.size(), "第二面");
    EXPECT_EQ(shiftJis, bannerFrame(utf8));
}

// A box whose front face lies five units before the eye: the face reaches far past both sides
// of the window, so its triangles are cut at the guard band, thousands of pixels out, and
// must still cover every pixel. Lit at 1/sqrt(3) by the stage's light (its normal is -z, the
// light runs along (1, -1, 1)), the whole window is 255 / sqrt(3) = 147 grey in play.
TEST(StageRun, a_box_face_near_the_eye_fills_the_whole_window) {
    HeadlessProgram program;
    program.writeStageFile("StageName,Near\nObject,Box,0,-290,60,60,490\n");
    program.keepFrames({190});
    const ProgramRun run = program.run(190);
    const Picture& play = run.frames.at(190);
    int other = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < play.height; ++y)
        for (int x = 0; x < play.width; ++x)
            if (play.at(x, y) != 0x939393u && other++ == 0) firstX = x, firstY = y;
    EXPECT_EQ(other, 0) << "pixels not of the face, the first at (" << firstX << ", " << firstY
                        << "): " << std::hex << (other > 0 ? play.at(firstX, firstY) : 0);
}

// How a stage file's names read, decided once from the whole file: its byte-order mark, else
// a first line naming the encoding, else all its bytes, a line that is not valid UTF-8
// anywhere making it Shift-JIS. Each file's banner is drawn and compared with the same name
// saved as UTF-8 with a mark, and the reader the checker and the preview share reads the
// name so too.
TEST(StageRun, names_read_as_the_whole_file_says_and_draw_so) {
    const std::string sjisComment = "//\x83\x58\x83\x65\x81\x5B\x83\x57";  // ステージ
    const std::string utf8Comment = "// ステージ", emojiComment = "// \xF0\x9F\x8E\xAE";
    const std::string bom = "\xEF\xBB\xBF", declared = "//encoding: Shift-JIS";
    // Shift-JIS names that are valid UTF-8 as well.
    const std::string tesuto1 = "\xC3\xBD\xC4\x82\x50";  // ﾃｽﾄ１, or ýĂP
    const std::string tesu = "\xC3\xBD";                 // ﾃｽ, or ý
    const std::string you1 = "\xE0\xA0\x82\x50";         // 燿１, or U+0802 P
    const std::string sasori = "\xE5\xB6\x81\x49";       // 蠍！, or 嶁I
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::string name;
        std::vector<std::string> after;
        std::string shown;  // in UTF-8
        bool mark = false;
    };
    const Case cases[] = {
        {"alone", {}, tesuto1, {}, "ﾃｽﾄ１"},
        {"half-width alone", {}, tesu, {}, "ﾃｽ"},
        {"a UTF-8 comment before, a Shift-JIS one after",
         {utf8Comment},
         tesuto1,
         {sjisComment},
         "ﾃｽﾄ１"},
        {"a Shift-JIS comment before, a UTF-8 one after",
         {sjisComment},
         tesuto1,
         {utf8Comment},
         "ﾃｽﾄ１"},
        {"an emoji before, a Shift-JIS comment after", {emojiComment}, tesu, {sjisComment}, "ﾃｽ"},
        {"a UTF-8 comment and nothing else: UTF-8", {utf8Comment}, tesuto1, {}, "ýĂP"},
        {"a UTF-8 comment after and nothing else: UTF-8", {}, tesu, {emojiComment}, "ý"},
        {"with a mark, a Shift-JIS comment after: the mark decides",
         {},
         "テスト",
         {sjisComment},
         "テスト",
         true},
        {"with a mark, the name's half-width reading is not taken", {}, tesu, {}, "ý", true},
        {"three bytes of UTF-8, said nothing", {}, you1, {}, "\xE0\xA0\x82P"},
        {"three bytes, the first line says Shift-JIS", {declared}, you1, {}, "燿１"},
        {"three bytes beside a UTF-8 comment, said Shift-JIS",
         {declared, utf8Comment},
         sasori,
         {},
         "蠍！"},
        {"three bytes, said nothing", {}, sasori, {}, "嶁I"},
        {"three bytes, said Shift-JIS on the second line: not said",
         {"//", declared},
         sasori,
         {},
         "嶁I"},
        {"said Shift-JIS after a mark: the mark decides", {declared}, "テスト", {}, "テスト", true},
        {"said UTF-8", {"// ENCODING: utf8"}, tesu, {sjisComment}, "ý"},
    };
    std::map<std::string, std::vector<std::uint32_t>> asUtf8;  // by name
    for (const Case& c : cases) {
        std::string file = c.mark ? bom : "";
        for (const std::string& line : c.before) file += line + "\n";
        file += "StageName," + c.name + "\n";
        for (const std::string& line : c.after) file += line + "\n";
        std::istringstream in(file);
        const ConstructTable table = readConstructTable(in);
        ASSERT_FALSE(table.empty()) << c.what;
        ASSERT_GE(table[0].size(), 2u) << c.what;
        EXPECT_EQ(text::narrowToUtf8(table[0][1].text.c_str()), c.shown) << c.what;
        if (asUtf8.count(c.shown) == 0)
            asUtf8[c.shown] = bannerFrame(bom + "StageName," + c.shown + "\n");
        EXPECT_TRUE(bannerFrame(file) == asUtf8[c.shown]) << c.what;
    }
    text::setNarrowSource(text::NarrowSource::Unsaid);
}

}  // namespace
}  // namespace quenlith::test
