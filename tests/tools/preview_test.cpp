// The preview without its window: its run gives the program's frames, its picker the object
// each pixel shows, its gate one reload a save, and a file that cannot be read leaves the
// last picture.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "preview/keys.h"
#include "preview/loader.h"
#include "preview/reload.h"
#include "preview/session.h"
#include "record/device_state.h"
#include "run/stage_run.h"
#include "support/headless_program.h"

namespace {

using quenlith::preview::Clock;
using quenlith::preview::FileEvent;
using quenlith::preview::ReloadGate;
using quenlith::preview::Session;
using quenlith::run::StageRun;

// The picker tests lean on this layout: the sphere is the first object row and the box the second,
// so they are 1 and 2 in the plane, and the sphere must cover pixel (89, 239). Moving or
// reordering the rows breaks those tests.
const char kSample[] =
    "//test stage\nStageName,Test Stage\nObject,Sphere,-100,0,30\nObject,Box,120,-40,60,20,60\n";
// Warnings of several kinds, a Japanese name and an object off the view.
const char kWarned[] =
    "//warned\nStageName,\x83\x65\x83\x58\x83\x67\nObject,Sphere,0,0,40\nObject,Cone,50,50\n"
    "Object,Box,-120,60,40,40,4.5\nObject,Sphere,5000,0,10\nObject,Box,80,-60\n";

ConstructTable tableOf(const std::string& bytes) {
    std::istringstream in(bytes);
    return readConstructTable(in);
}

std::vector<std::uint32_t> pixelsOf(const quenlith::test::Picture& picture) {
    return picture.pixels;
}

TEST(PreviewRun, every_frame_is_the_programs_whether_sought_or_played_on) {
    // Keep the list ascending: its last entry is how far the program is run and how far the played
    // loop goes.
    const std::vector<int> frames = {1, 2, 30, 64, 65, 66, 100, 130, 184, 185, 190, 250};
    for (const char* stage : {kSample, kWarned}) {
        quenlith::test::HeadlessProgram program;
        program.writeStageFile(stage);
        program.keepFrames(frames);
        const quenlith::test::ProgramRun ran = program.run(frames.back());
        ASSERT_EQ(ran.exitCode, 0);

        StageRun run(tableOf(stage));
        ASSERT_TRUE(run.ready());
        for (int frame : frames) {
            run.seek(frame);
            EXPECT_EQ(run.frame(), frame);
            EXPECT_TRUE(run.pixels() == pixelsOf(ran.frames.at(frame))) << "sought frame " << frame;
        }
        // The run stands at frame 250 here, so this is a seek backwards, and the played frames
        // below also show that nothing of the later frames stays behind.
        run.seek(1);
        // The step is in the loop's header so that the continue below still advances the run:
        // frames the program did not keep are played, just not compared.
        for (int frame = 1; frame <= frames.back(); run.advance(), ++frame) {
            if (ran.frames.count(frame) == 0) continue;
            EXPECT_TRUE(run.pixels() == pixelsOf(ran.frames.at(frame))) << "played frame " << frame;
        }
    }
}

// What a frame is drawn with: every render state, transform, light and the material.
std::vector<std::uint8_t> stateOf(IDirect3DDevice9* device) {
    std::vector<std::uint8_t> bytes;
    auto add = [&](const void* p, std::size_t n) {
        bytes.insert(bytes.end(), static_cast<const std::uint8_t*>(p),
                     static_cast<const std::uint8_t*>(p) + n);
    };
    for (int rs = 0; rs < quenlith::record::kRenderStateCount; ++rs) {
        DWORD value = 0;
        device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(rs), &value);
        add(&value, sizeof(value));
    }
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        D3DMATRIX m;
        device->GetTransform(t, &m);
        add(&m, sizeof(m));
    }
    for (DWORD i = 0; i < quenlith::record::kMaxActiveLights; ++i) {
        D3DLIGHT9 light = {};
        BOOL on = FALSE;
        device->GetLight(i, &light);
        device->GetLightEnable(i, &on);
        add(&light, sizeof(light));
        add(&on, sizeof(on));
    }
    D3DMATERIAL9 material;
    device->GetMaterial(&material);
    add(&material, sizeof(material));
    return bytes;
}

// Seeking skips the drawing of the frames before, not what they leave on the device: a frame
// is drawn with the state the program's own loop would have left (the fade's blending, say),
// whether or not that shows in today's pixels.
TEST(PreviewRun, a_sought_frame_is_drawn_with_the_state_the_frames_before_leave) {
    const std::vector<int> frames = {2, 66, 190, 250};
    for (const char* stage : {kSample, kWarned}) {
        std::map<int, std::vector<std::uint8_t>> played;
        {
            StageRun run(tableOf(stage));  // one run at a time: each holds the window system
            run.seek(1);
            // States are stored from frame 2 on. With frame 1 in the list, played[1] would come
            // out as an empty vector and the comparison below would fail.
            for (int frame = 2; frame <= frames.back(); ++frame) {
                run.advance();
                if (std::count(frames.begin(), frames.end(), frame) != 0)
                    played[frame] = stateOf(run.device());
            }
        }
        // One run serves all the frames, so 190 is asked for from 66 and not from a fresh start;
        // state left by an earlier seek would show up here as well.
        StageRun sought(tableOf(stage));
        for (int frame : frames) {
            sought.seek(frame);
            ASSERT_NE(sought.device(), nullptr);
            EXPECT_TRUE(stateOf(sought.device()) == played[frame]) << "frame " << frame;
        }
    }
}

TEST(PreviewRun, the_plane_names_the_object_each_lit_pixel_shows) {
    StageRun run(tableOf(kSample));
    run.seek(quenlith::run::kPlayFrame);
    const std::vector<std::uint32_t> plane = run.objectPlane();
    ASSERT_EQ(plane.size(), static_cast<std::size_t>(kBackBufferWidth) * kBackBufferHeight);
    std::size_t covered = 0;
    for (std::size_t p = 0; p < plane.size(); ++p) {
        const bool drawn = (run.pixels()[p] & 0xFFFFFF) != 0x282850;
        ASSERT_EQ(plane[p] != 0, drawn)
            << "pixel " << p % kBackBufferWidth << ", " << p / kBackBufferWidth;
        ASSERT_LE(plane[p], 2u);
        covered += drawn;
    }
    EXPECT_GT(covered, 1000u);
    EXPECT_EQ(plane[239 * kBackBufferWidth + 89], 1u);  // the sphere
    EXPECT_EQ(plane[0], 0u);

    // Where two objects overlap, the one in front is named, whichever was drawn last.
    for (const char* stage : {"Object,Box,0,0,100,100,100\nObject,Sphere,0,0,80\n",
                              "Object,Sphere,0,0,80\nObject,Box,0,0,100,100,100\n"}) {
        StageRun both(tableOf(stage));
        both.seek(quenlith::run::kPlayFrame);
        const quenlith::run::ScreenPoint centre = both.place(0);
        ASSERT_TRUE(centre.visible);
        const std::vector<std::uint32_t> overlap = both.objectPlane();
        const std::size_t sphere = stage[7] == 'S' ? 1 : 2;
        EXPECT_EQ(overlap[static_cast<std::size_t>(centre.y) * kBackBufferWidth + centre.x], sphere)
            << stage;
    }
}

// Paused in the fade, a click still finds the objects under it, and the picker's own frame
// does not take the place of the picture shown.
TEST(PreviewRun, the_plane_is_of_play_and_leaves_the_frame_shown) {
    StageRun run(tableOf(kSample));
    run.seek(10);
    const std::vector<std::uint32_t> shown = run.pixels();
    const std::vector<std::uint32_t> plane = run.objectPlane();
    ASSERT_EQ(plane.size(), static_cast<std::size_t>(kBackBufferWidth) * kBackBufferHeight);
    EXPECT_EQ(plane[239 * kBackBufferWidth + 89], 1u);  // the sphere, under the fade
    EXPECT_TRUE(run.pixels() == shown);
}

TEST(PreviewReload, the_events_of_one_save_give_one_reload) {
    using ms = std::chrono::milliseconds;
    struct Case {
        const char* what;
        std::vector<std::pair<int, FileEvent>> events;  // at milliseconds from the start
        int reloads;
    };
    const FileEvent W = FileEvent::Written, M = FileEvent::Writing, C = FileEvent::Changed;
    // The times also bound the quiet times: a Writing at 0 must not give a reload before the next
    // one at 150, and the save that ends at 1 must have given its reload before the next begins at
    // 400. A write that is never closed must still give one within the second.
    const Case cases[] = {
        {"written in place", {{0, M}, {0, M}, {1, M}, {2, W}}, 1},
        {"written in place slowly: truncated, then written", {{0, M}, {150, M}, {151, W}}, 1},
        {"written beside and renamed over", {{5, W}}, 1},
        {"the old file moved away, a new one written", {{0, C}, {1, C}, {3, M}, {4, W}}, 1},
        {"a write that is never closed", {{0, M}, {20, M}, {40, M}}, 1},
        {"deleted", {{0, C}}, 1},
        {"two saves", {{0, M}, {1, W}, {400, M}, {401, W}}, 2},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        ReloadGate gate;
        // Time is passed in and counted from the clock's zero, so a simulated second takes no real
        // waiting.
        const Clock::time_point start{};
        int reloads = 0;
        std::size_t next = 0;
        for (int t = 0; t <= 1000; ++t) {
            const Clock::time_point now = start + ms(t);
            // The events of a millisecond are noted before the gate is asked, so one that arrives
            // just as a reload falls due can still put it off. A case must list its events by
            // rising time: the cursor waits for an exact match, and an entry out of order would
            // hold back all those after it.
            for (; next < c.events.size() && c.events[next].first == t; ++next)
                gate.note(c.events[next].second, now);
            if (gate.take(now)) ++reloads;
        }
        EXPECT_EQ(reloads, c.reloads) << c.what;
    }
    // No sooner than the quiet time after the last event.
    ReloadGate gate;
    const Clock::time_point t0{};
    gate.note(FileEvent::Writing, t0);
    gate.note(FileEvent::Written, t0 + ms(3));
    // The wait runs from the Written at 3 ms, not from the Writing at 0. One millisecond short of
    // it the gate refuses, at the exact time it opens, and having opened it has nothing due, so
    // one save cannot reload twice.
    EXPECT_FALSE(gate.take(t0 + ms(3) + ReloadGate::kAfterWritten - ms(1)));
    EXPECT_TRUE(gate.take(t0 + ms(3) + ReloadGate::kAfterWritten));
    EXPECT_FALSE(gate.due());
}

// A save's reads as the gate judges them: at each millisecond the events noted then, and a
// due reload reads the file at its size then (a size of -1: not there, nothing to judge).
TEST(PreviewReload, only_whole_saves_are_shown_while_a_writer_may_be_at_work) {
    using ms = std::chrono::milliseconds;
    const FileEvent W = FileEvent::Written, M = FileEvent::Writing, G = FileEvent::Gone,
                    U = FileEvent::Unknown;
    struct Case {
        const char* what;
        std::vector<std::pair<int, FileEvent>> events;
        std::vector<std::pair<int, long>> sizes;  // the file's size from that millisecond on
        std::vector<std::pair<int, long>> shown;  // when a read was shown, and its size
    };
    const Case cases[] = {
        {"emptied, the first write 600 ms later, closed",
         {{0, M}, {600, M}, {601, W}},
         {{0, 0}, {600, 100}},
         {{609, 100}}},
        {"half written, a pause, the rest, closed",
         {{0, M}, {5, M}, {800, M}, {801, W}},
         {{0, 0}, {5, 40}, {800, 100}},
         {{809, 100}}},
        {"emptied and closed: an empty stage meant as one, still empty a moment later",
         {{0, M}, {1, W}},
         {{0, 0}},
         {{17, 0}}},
        {"seen emptied by the next save before its event is told",
         {{1, W}, {12, M}, {13, W}},
         {{0, 100}, {9, 0}, {13, 100}},
         {{21, 100}}},
        {"half written by a writer that keeps it open: shown once it has settled",
         {{0, M}, {5, M}},
         {{0, 0}, {5, 40}},
         {{2005, 40}}},
        {"written longer by a writer that keeps it open", {{0, M}}, {{0, 150}}, {{250, 150}}},
        {"shortened, closed", {{0, M}, {1, W}}, {{0, 60}}, {{9, 60}}},
        {"deleted, made anew by a writer that pauses, closed",
         {{0, G}, {5, M}, {900, M}, {901, W}},
         {{0, -1}, {5, 0}, {900, 100}},
         {{909, 100}}},
        {"polled: shorter, shown once settled", {{0, U}}, {{0, 40}}, {{2000, 40}}},
        {"polled: longer", {{0, U}}, {{0, 150}}, {{200, 150}}},
    };
    for (const Case& c : cases) {
        ReloadGate gate;
        const Clock::time_point start{};
        quenlith::preview::FileStamp whole;
        whole.exists = true;
        whole.size = 100;
        gate.showing(whole);  // the stage before the save
        std::vector<std::pair<int, long>> shown;
        long size = 100;
        std::size_t event = 0, sized = 0;
        for (int t = 0; t <= 4000; ++t) {
            const Clock::time_point now = start + ms(t);
            for (; sized < c.sizes.size() && c.sizes[sized].first == t; ++sized)
                size = c.sizes[sized].second;
            for (; event < c.events.size() && c.events[event].first == t; ++event)
                gate.note(c.events[event].second, now);
            if (!gate.take(now) || size < 0) continue;
            quenlith::preview::FileStamp read;
            read.exists = true;
            read.size = size;
            read.modified.tv_nsec = static_cast<long>(sized);  // each size a change of its own
            if (gate.show(read, now)) shown.emplace_back(t, size);
        }
        EXPECT_EQ(shown, c.shown) << c.what;
    }
    // A file that moved under every read is not shown, and read again later.
    ReloadGate gate;
    quenlith::preview::FileStamp moving;
    moving.exists = true;
    moving.size = 100;
    moving.steady = false;
    EXPECT_FALSE(gate.show(moving, Clock::time_point{}));
    EXPECT_TRUE(gate.due().has_value());
}

class PreviewFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quenlith-preview-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir + "/stage.dat";
    }
    void TearDown() override {
        chmod(file.c_str(), 0644);
        std::filesystem::remove_all(dir);
    }
    void write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // The window's title for the fixture's file, then rest.
    std::string titled(const std::string& rest = "") const {
        return std::filesystem::path(dir).filename().string() + "/stage.dat - Quenlith preview" +
               rest;
    }
    std::string dir, file;
};

TEST_F(PreviewFolder, a_save_in_place_or_by_rename_is_seen_and_other_names_are_not) {
    write(file, kSample);
    quenlith::preview::FolderWatch watch(file);
    ASSERT_GE(watch.descriptor(), 0) << watch.why();
    // The gate is new on each call and is asked just whether anything is due, so there is no quiet
    // time to wait out. Draining takes the pending events away, so an answer covers what happened
    // since the last call.
    auto seen = [&] {
        ReloadGate gate;
        watch.drain(gate, Clock::now());
        return gate.due().has_value();
    };
    EXPECT_FALSE(seen());
    write(file, kWarned);
    EXPECT_TRUE(seen()) << "in place";
    write(dir + "/stage.dat.tmp", kSample);
    EXPECT_FALSE(seen()) << "another name";
    // From here the name belongs to another file than the one present when the watch began. A
    // watch tied to that first file would miss the deletion below.
    ASSERT_EQ(std::rename((dir + "/stage.dat.tmp").c_str(), file.c_str()), 0);
    EXPECT_TRUE(seen()) << "renamed over";
    std::remove(file.c_str());
    EXPECT_TRUE(seen()) << "deleted";
}

TEST_F(PreviewFolder, a_read_the_file_moves_under_is_read_again) {
    write(file, kSample);
    int reads = 0;
    quenlith::preview::FileStamp stamp;
    // The first read is overtaken by a save of a longer file.
    std::string why = quenlith::preview::readSteadily(file, &stamp, [&] {
        if (++reads == 1) write(file, kWarned);
        return std::string();
    });
    EXPECT_EQ(why, "");
    EXPECT_EQ(reads, 2);
    EXPECT_TRUE(stamp.steady);
    EXPECT_EQ(stamp.size, static_cast<off_t>(sizeof(kWarned) - 1));
    // A file that moves under every read is given up on, and said to be moving.
    reads = 0;
    why = quenlith::preview::readSteadily(file, &stamp, [&] {
        write(file, std::string(static_cast<std::size_t>(++reads), 'x'));
        return std::string();
    });
    EXPECT_EQ(reads, 3);
    EXPECT_FALSE(stamp.steady);
}

TEST_F(PreviewFolder, the_watch_plan_follows_links_and_waits_in_the_nearest_folder) {
    using quenlith::preview::WatchedName;
    mkdir((dir + "/a").c_str(), 0755);
    mkdir((dir + "/b").c_str(), 0755);
    write(dir + "/a/real.dat", kSample);
    ASSERT_EQ(symlink("../a/real.dat", (dir + "/b/mid.dat").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/b/mid.dat").c_str(), (dir + "/link.dat").c_str()), 0);
    ASSERT_EQ(symlink("gone/x/y.dat", (dir + "/dangling.dat").c_str()), 0);
    struct Case {
        std::string path;
        std::vector<WatchedName> plan;
    };
    const std::vector<Case> cases = {
        {dir + "/a/real.dat", {{dir + "/a", "real.dat", true}}},
        {dir + "/link.dat",
         {{dir, "link.dat", false},
          {dir + "/b", "mid.dat", false},
          {dir + "/b/../a", "real.dat", true}}},
        {dir + "/no/such/stage.dat", {{dir, "no", false}}},
        {dir + "/dangling.dat", {{dir, "dangling.dat", false}, {dir, "gone", false}}},
        {"stage02.dat", {{".", "stage02.dat", true}}},
    };
    for (const Case& c : cases) EXPECT_EQ(quenlith::preview::watchPlanOf(c.path), c.plan) << c.path;
}

TEST_F(PreviewFolder, saves_through_links_and_into_a_folder_made_anew_are_seen) {
    mkdir((dir + "/a").c_str(), 0755);
    mkdir((dir + "/b").c_str(), 0755);
    write(dir + "/a/one.dat", kSample);
    write(dir + "/b/two.dat", kWarned);
    ASSERT_EQ(symlink("a/one.dat", file.c_str()), 0);
    quenlith::preview::FolderWatch watch(file);
    ASSERT_GE(watch.descriptor(), 0);
    EXPECT_FALSE(watch.polls()) << watch.why();
    auto seen = [&] {
        ReloadGate gate;
        watch.drain(gate, Clock::now());
        return gate.due().has_value();
    };
    EXPECT_FALSE(seen());
    write(dir + "/a/one.dat", kWarned);
    EXPECT_TRUE(seen()) << "the target written";
    // Pointed elsewhere, as `ln -sfn` does: a new link renamed over the old one.
    ASSERT_EQ(symlink("b/two.dat", (dir + "/new-link").c_str()), 0);
    ASSERT_EQ(std::rename((dir + "/new-link").c_str(), file.c_str()), 0);
    EXPECT_TRUE(seen()) << "the link pointed elsewhere";
    write(dir + "/a/one.dat", kSample);
    EXPECT_FALSE(seen()) << "the old target";
    write(dir + "/b/two.dat", kSample);
    EXPECT_TRUE(seen()) << "the new target";
    // Its folder deleted and made again, then the file written into it.
    std::filesystem::remove_all(dir + "/b");
    EXPECT_TRUE(seen()) << "the folder deleted";
    mkdir((dir + "/b").c_str(), 0755);
    EXPECT_TRUE(seen()) << "the folder made again";
    write(dir + "/b/two.dat", kWarned);
    EXPECT_TRUE(seen()) << "the file in the folder made again";
}

TEST_F(PreviewFolder, a_file_that_cannot_be_read_keeps_the_last_picture_until_it_is_back) {
    Session session(file);
    EXPECT_FALSE(session.reload()) << "not there yet";
    EXPECT_EQ(session.title(), titled(" [cannot read: No such file or directory]"));
    write(file, kSample);
    ASSERT_TRUE(session.reload());
    EXPECT_EQ(session.problem(), "");
    EXPECT_EQ(session.title(), titled());
    const std::vector<std::uint32_t> first = session.picture();
    EXPECT_TRUE(first == session.stagePicture()) << "no warnings: nothing drawn over the stage";

    struct Break {
        const char* what;
        std::function<void()> apply;
        std::string problem;
    };
    const std::vector<Break> breaks = {
        {"deleted", [&] { std::remove(file.c_str()); }, "No such file or directory"},
        {"a directory", [&] { std::remove(file.c_str()), mkdir(file.c_str(), 0755); },
         "Is a directory"},
        {"a pipe without a writer", [&] { std::remove(file.c_str()), mkfifo(file.c_str(), 0644); },
         "not a regular file (a FIFO)"},
    };
    for (const Break& b : breaks) {
        b.apply();
        EXPECT_FALSE(session.reload()) << b.what;
        EXPECT_EQ(session.problem(), b.problem) << b.what;
        EXPECT_EQ(session.title(), titled(" [cannot read: " + b.problem + "; last picture kept]"))
            << b.what;
        EXPECT_TRUE(session.picture() == first) << b.what;
        std::filesystem::remove_all(file);
        write(file, kSample);
        ASSERT_TRUE(session.reload()) << b.what;
    }
    if (geteuid() != 0) {  // root reads whatever the permissions say
        chmod(file.c_str(), 0);
        EXPECT_FALSE(session.reload());
        EXPECT_EQ(session.problem(), "Permission denied");
        EXPECT_TRUE(session.picture() == first);
        chmod(file.c_str(), 0644);
    }
    write(file, kWarned);
    ASSERT_TRUE(session.reload());
    EXPECT_TRUE(session.stagePicture() != first) << "the new stage is drawn once it is back";
}

TEST_F(PreviewFolder, warnings_mark_their_objects_and_a_click_gives_the_row) {
    write(file, kWarned);
    Session session(file);
    ASSERT_TRUE(session.reload());
    ASSERT_GT(session.report().warnings(), 0u);
    const std::vector<std::uint32_t> stage = session.stagePicture();
    const std::vector<std::uint32_t> marked = session.picture();
    ASSERT_EQ(marked.size(), stage.size());
    // The box at (-120, 60) with a fraction for its depth has a warning: a marker stands on
    // its place; the sphere at (0, 0) has none.
    StageRun run(tableOf(kWarned));
    run.seek(quenlith::run::kPlayFrame);
    const quenlith::run::ScreenPoint box = run.place(2), sphere = run.place(0);
    auto at = [&](const std::vector<std::uint32_t>& p, quenlith::run::ScreenPoint s) {
        return p[static_cast<std::size_t>(s.y) * kBackBufferWidth + s.x];
    };
    EXPECT_NE(at(marked, box), at(stage, box));
    EXPECT_EQ(at(marked, box), 0xFFFFB000u);
    EXPECT_EQ(at(marked, sphere), at(stage, sphere));
    // The corner lists them: its top rows change, the middle of the bottom row does not.
    std::size_t changedTop = 0;
    for (int x = 0; x < kBackBufferWidth; ++x)
        changedTop += marked[5 * kBackBufferWidth + x] != stage[5 * kBackBufferWidth + x];
    EXPECT_GT(changedTop, 600u);
    EXPECT_EQ(marked[479 * kBackBufferWidth + 320], stage[479 * kBackBufferWidth + 320]);

    const std::optional<std::string> row = session.pick(sphere.x, sphere.y);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(*row, file + ":3: Object,Sphere,0,0,40");
    const std::optional<std::string> boxRow = session.pick(box.x, box.y + 6);
    ASSERT_TRUE(boxRow.has_value());
    EXPECT_EQ(*boxRow, file + ":5: Object,Box,-120,60,40,40,4.5");
    EXPECT_TRUE(session.picture() != marked) << "the picked object is outlined";
    EXPECT_FALSE(session.pick(2, 470).has_value());
    EXPECT_TRUE(session.picture() == marked) << "a click on nothing takes the outline away";
}

// A row's bytes reach a terminal as the checker quotes them: control codes escaped, the
// stage's Shift-JIS text decoded.
TEST_F(PreviewFolder, a_clicked_row_is_printed_escaped) {
    write(file, "Object,Sphere,0,0,40,\x1b]2;title\x07,\x83\x65\x83\x58\x83\x67\n");
    Session session(file);
    ASSERT_TRUE(session.reload());
    const std::optional<std::string> row =
        session.pick(kBackBufferWidth / 2, kBackBufferHeight / 2);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(
        *row,
        file + ":1: Object,Sphere,0,0,40,\\x1B]2;title\\x07,\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88");
}

TEST_F(PreviewFolder, a_click_on_any_object_gives_its_row_the_last_one_included) {
    write(file, kSample);
    Session session(file);
    ASSERT_TRUE(session.reload());
    StageRun run(tableOf(kSample));
    run.seek(quenlith::run::kPlayFrame);
    const char* const rows[] = {":3: Object,Sphere,-100,0,30", ":4: Object,Box,120,-40,60,20,60"};
    ASSERT_EQ(run.objectCount(), 2u);
    for (std::size_t i = 0; i < run.objectCount(); ++i) {
        const quenlith::run::ScreenPoint at = run.place(i);
        ASSERT_TRUE(at.visible);
        const std::optional<std::string> row = session.pick(at.x, at.y);
        ASSERT_TRUE(row.has_value()) << "object " << i;
        EXPECT_EQ(*row, file + rows[i]);
    }
}

// Each key's row acts on the session as the window's loop has it act: a held arrow steps at
// every repeat, a held Space, R or P acts once.
TEST_F(PreviewFolder, each_key_acts_through_its_row) {
    using quenlith::preview::KeyResult;
    using quenlith::preview::previewKey;
    write(file, kSample);
    Session session(file);
    ASSERT_TRUE(session.reload());
    // A press, then the repeats of the key held down.
    auto press = [&](SDL_Keycode key, int repeats) {
        KeyResult last;
        for (int i = 0; i <= repeats; ++i)
            if (const auto* row = previewKey(key, i > 0)) last = row->act(session);
        return last;
    };
    auto repeat = [&](SDL_Keycode key) {
        if (const auto* row = previewKey(key, true)) row->act(session);
    };
    EXPECT_EQ(previewKey(SDLK_a, false), nullptr);
    ASSERT_EQ(session.frame(), 190);
    press(SDLK_LEFT, 0);
    EXPECT_EQ(session.frame(), 190) << "an arrow steps only while paused";

    EXPECT_TRUE(press(SDLK_SPACE, 3).paceAgain);
    EXPECT_TRUE(session.paused()) << "a held Space pauses once";
    press(SDLK_LEFT, 2);
    EXPECT_EQ(session.frame(), 187) << "a held Left steps at each repeat";
    press(SDLK_RIGHT, 1);
    EXPECT_EQ(session.frame(), 189);
    EXPECT_EQ(session.title(), titled(" [paused at frame 189, play]"));

    // Saved while paused: the same frame again, still paused.
    const std::vector<std::uint32_t> before = session.stagePicture();
    write(file, kSample);
    ASSERT_TRUE(session.reload());
    EXPECT_EQ(session.frame(), 189);
    EXPECT_TRUE(session.paused());
    EXPECT_TRUE(session.stagePicture() == before);

    const KeyResult written = press(SDLK_p, 2);
    EXPECT_EQ(written.said, "wrote " + dir + "/stage-frame-0189.png");
    EXPECT_TRUE(written.failed.empty());
    EXPECT_TRUE(std::filesystem::exists(dir + "/stage-frame-0189.png"));
    std::filesystem::remove(dir + "/stage-frame-0189.png");
    repeat(SDLK_p);
    EXPECT_FALSE(std::filesystem::exists(dir + "/stage-frame-0189.png")) << "a held P writes once";

    EXPECT_TRUE(press(SDLK_r, 0).paceAgain);
    EXPECT_EQ(session.frame(), 1);
    EXPECT_FALSE(session.paused());
    EXPECT_TRUE(session.running());
    session.tick();
    session.tick();
    repeat(SDLK_r);
    EXPECT_EQ(session.frame(), 3) << "a held R replays once: its repeat starts no replay again";
    EXPECT_EQ(session.title(), titled(" [frame 3, fade]"));
    for (int f = 3; f < 100; ++f) session.tick();
    EXPECT_EQ(session.title(), titled(" [frame 100, banner]"));

    // F1 shows the keys over the picture, from their table, and takes them away again.
    const std::vector<std::uint32_t> bare = session.picture();
    press(SDLK_F1, 0);
    EXPECT_TRUE(session.helpShown());
    EXPECT_TRUE(session.picture() != bare);
    press(SDLK_QUESTION, 0);
    EXPECT_FALSE(session.helpShown());
    EXPECT_TRUE(session.picture() == bare);
    press(SDLK_r, 0);
    session.tick();
    session.tick();

    // Left steps down to frame 1, one frame at a time, and no further.
    press(SDLK_SPACE, 0);
    for (int expected : {2, 1, 1}) {
        press(SDLK_LEFT, 0);
        EXPECT_EQ(session.frame(), expected);
    }
    EXPECT_TRUE(press(SDLK_ESCAPE, 0).quit);
}

// A load in halves, as the window's loop has the loader do it: the built stage is the one a
// reload on this thread gives; while it is built, and when it cannot be (out of memory), the
// last picture stays, the title says why and the picture says so at its foot.
TEST_F(PreviewFolder, a_load_away_from_the_window_keeps_the_last_picture_until_it_is_built) {
    using quenlith::preview::Loader;
    write(file, kSample);
    Session shown(file), reference(file);
    ASSERT_TRUE(shown.reload());
    const std::vector<std::uint32_t> first = shown.picture();
    const std::vector<std::uint32_t> firstStage = shown.stagePicture();

    write(file, kWarned);
    Loader loader;
    auto finished = [&] {
        pollfd fd = {loader.descriptor(), POLLIN, 0};
        EXPECT_EQ(poll(&fd, 1, 20000), 1) << "the loader never said it was done";
        std::optional<Loader::Done> done = loader.take();
        EXPECT_TRUE(done.has_value());
        EXPECT_FALSE(loader.busy());
        return done ? std::move(*done) : Loader::Done();
    };
    loader.read(file);
    EXPECT_TRUE(loader.busy());
    Loader::Done read = finished();
    ASSERT_TRUE(read.reading.has_value());
    ASSERT_TRUE(shown.accept(*read.reading));
    loader.build(shown.handOver(std::move(*read.reading)));
    EXPECT_TRUE(shown.loading());
    EXPECT_TRUE(shown.picture() == first) << "the last picture, as shown, while it loads";
    Loader::Done built = finished();
    ASSERT_TRUE(built.built.has_value());
    ASSERT_TRUE(shown.adopt(std::move(*built.built)));
    ASSERT_TRUE(reference.reload());
    EXPECT_TRUE(shown.stagePicture() == reference.stagePicture());
    const std::vector<std::uint32_t> marked = reference.picture();
    // What the save changed is tinted, exactly where the stage's picture changed, until it is
    // cleared; then the same marks as the reference's.
    ASSERT_TRUE(shown.showsChange());
    std::size_t tinted = 0, wrong = 0;
    for (std::size_t p = 0; p < marked.size(); ++p) {
        const bool changed = firstStage[p] != shown.stagePicture()[p];
        tinted += changed;
        wrong += (shown.picture()[p] != marked[p]) != changed;
    }
    EXPECT_GT(tinted, 1000u);
    EXPECT_EQ(wrong, 0u);
    shown.clearChange();
    EXPECT_TRUE(shown.picture() == marked) << "the same marks";
    EXPECT_EQ(shown.report().warnings(), reference.report().warnings());
    EXPECT_EQ(shown.pick(kBackBufferWidth / 2, kBackBufferHeight / 2),
              reference.pick(kBackBufferWidth / 2, kBackBufferHeight / 2));

    // Built out of memory: the picture shown before stays above a line saying so.
    const std::vector<std::uint32_t> before = shown.picture();
    const std::vector<std::uint32_t> stageBefore = shown.stagePicture();
    quenlith::preview::Reading again = quenlith::preview::readStage(file);
    ASSERT_TRUE(shown.accept(again));
    shown.handOver(std::move(again));
    quenlith::preview::Built failed;
    failed.why = "out of memory";
    EXPECT_FALSE(shown.adopt(std::move(failed)));
    EXPECT_FALSE(shown.loading());
    EXPECT_EQ(shown.title(), titled(" [cannot load: out of memory; last picture kept]"));
    const std::vector<std::uint32_t>& kept = shown.picture();
    std::size_t changedAbove = 0, changedFoot = 0;
    for (std::size_t p = 0; p < kept.size(); ++p)
        (p / kBackBufferWidth < 440 ? changedAbove : changedFoot) += kept[p] != before[p];
    EXPECT_EQ(changedAbove, 0u);
    EXPECT_GT(changedFoot, 100u) << "the foot says why";
    EXPECT_TRUE(shown.stagePicture() == stageBefore);
    EXPECT_EQ(shown.frame(), 190);
    EXPECT_FALSE(shown.pick(kBackBufferWidth / 2, kBackBufferHeight / 2).has_value());
    ASSERT_TRUE(shown.reload()) << "the next save is shown";
    EXPECT_EQ(shown.problem(), "");
    EXPECT_TRUE(shown.picture() == marked);
}

// The pointer over an object, before any click: its row as a click gives it and each of the
// checker's warnings on its line, whole, at the picture's foot, with the object outlined; off
// every object, the picture as it was.
TEST_F(PreviewFolder, the_object_under_the_pointer_shows_its_row_and_warnings_at_the_foot) {
    write(file, kWarned);
    Session session(file);
    ASSERT_TRUE(session.reload());
    const std::vector<std::uint32_t> plain = session.picture();
    quenlith::check::StageChecker checker;
    std::istringstream in(kWarned);
    const quenlith::check::Report report = checker.check(in);
    StageRun run(tableOf(kWarned));
    run.seek(quenlith::run::kPlayFrame);
    std::size_t hoveredWithWarnings = 0;
    for (std::size_t i = 0; i < run.objectCount(); ++i) {
        const quenlith::run::ScreenPoint at = run.place(i);
        if (!at.visible || at.x < 0 || at.y < 0 || at.x >= kBackBufferWidth ||
            at.y >= kBackBufferHeight)
            continue;
        const std::optional<std::string> row = session.pick(at.x, at.y);
        session.pick(-1, -1);
        if (!row) continue;
        ASSERT_TRUE(session.hover(at.x, at.y)) << "object " << i;
        EXPECT_FALSE(session.hover(at.x, at.y)) << "the same object again changes nothing";
        const std::vector<std::string> text = session.hoverText();
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text[0], *row);
        const std::size_t line = std::stoul(row->substr(file.size() + 1));
        std::vector<std::string> warned;
        for (const auto& f : report.findings)
            if (f.warning && f.line == line) warned.push_back("warning: " + f.text);
        EXPECT_EQ(std::vector<std::string>(text.begin() + 1, text.end()), warned) << *row;
        hoveredWithWarnings += !warned.empty();
        const std::vector<std::uint32_t> shown = session.picture();
        std::size_t changedFoot = 0;
        for (std::size_t p = 470 * kBackBufferWidth; p < shown.size(); ++p)
            changedFoot += shown[p] != plain[p];
        EXPECT_GT(changedFoot, 200u) << "the strip at the foot, for " << *row;
    }
    EXPECT_GT(hoveredWithWarnings, 0u) << "no object with a warning was under the pointer";
    EXPECT_TRUE(session.hover(2, 2));
    EXPECT_TRUE(session.hoverText().empty());
    EXPECT_TRUE(session.picture() == plain) << "off every object nothing is drawn";
}

// Wrapped text loses nothing: its lines, put back together at the breaks, are the text, and
// none is wider than asked for.
TEST(PreviewText, wrapped_lines_hold_the_whole_text) {
    quenlith::preview::TextPainter text(13);
    ASSERT_TRUE(text.ready());
    const std::string warning =
        "the object at (5000, 0) is outside the view: move it within x -160..160 and y "
        "-120..120 to see it, or delete the row if it is not wanted";
    const std::string unbroken(300, 'x');
    for (const std::string& whole : {warning, unbroken, std::string("short")}) {
        const std::vector<std::string> lines = text.wrap(whole, 200, 100);
        std::string joined;
        for (const std::string& l : lines) {
            // A line cut inside a word has no blank to give back.
            if (!joined.empty() && whole.size() > joined.size() && whole[joined.size()] == ' ')
                joined += ' ';
            joined += l;
            std::vector<std::uint32_t> pixels(640 * 20, 0);
            quenlith::preview::Canvas canvas{pixels.data(), 640, 20};
            text.draw(canvas, 0, 0, l, 0xFFFFFFFF, 640);
            for (int y = 0; y < 20; ++y)
                for (int x = 201; x < 640; ++x)
                    EXPECT_EQ(pixels[static_cast<std::size_t>(y) * 640 + x], 0u) << l;
        }
        EXPECT_EQ(joined, whole);
        EXPECT_GT(lines.size(), whole.size() > 40 ? 1u : 0u);
    }
}

// Each warned object's marker, held to the checker's findings: filled on an object that
// shows, hollow on one the checker says nothing of is seen or drawn (hidden behind another, an
// unknown shape), at the edge with a leader for one outside the view, each with its line
// number beside it; none on an object without a warning; M hides them all and shows them again.
TEST_F(PreviewFolder, markers_say_which_line_and_whether_their_object_draws) {
    const std::string stage =
        "StageName,Marks\nObject,Sphere,0,0,40\nObject,Cone,50,50\nObject,Box,-120,60,40,40,4.5\n"
        "Object,Sphere,5000,0,10\nObject,Sphere,20,-20,5\nObject,Box,100,-200,20,20,20\n"
        "Object,Box,-100,-60,20,20,20\n";
    write(file, stage);
    Session session(file);
    ASSERT_TRUE(session.reload());
    const std::vector<std::uint32_t> plain = session.stagePicture();
    const std::vector<std::uint32_t> marked = session.picture();
    StageRun run(tableOf(stage));
    run.seek(quenlith::run::kPlayFrame);
    ASSERT_EQ(run.objectCount(), 7u);
    auto at = [&](const std::vector<std::uint32_t>& p, int x, int y) {
        return p[static_cast<std::size_t>(y) * kBackBufferWidth + x];
    };
    const std::uint32_t amber = 0xFFFFB000u, black = 0xFF000000u;
    std::map<std::string, int> kinds;
    for (std::size_t i = 0; i < run.objectCount(); ++i) {
        const std::size_t line = i + 2;
        bool warned = false, unseen = false;
        for (const auto& f : session.report().findings)
            if (f.warning && f.line == line) {
                warned = true;
                unseen = unseen || f.text.find("nothing") != std::string::npos;
            }
        const quenlith::run::ScreenPoint p = run.place(i);
        ASSERT_TRUE(p.visible);
        const bool inView =
            p.x >= 0 && p.y >= 0 && p.x < kBackBufferWidth && p.y < kBackBufferHeight;
        const int x = std::clamp(p.x, 6, kBackBufferWidth - 7);
        const int y = std::clamp(p.y, 6, kBackBufferHeight - 7);
        SCOPED_TRACE("line " + std::to_string(line));
        if (!warned) {
            EXPECT_EQ(at(marked, x, y), at(plain, x, y)) << "a marker without a warning";
            ++kinds["none"];
            continue;
        }
        EXPECT_EQ(at(marked, x - 3, y), amber) << "the marker's ring";
        EXPECT_EQ(at(marked, x, y), inView && !unseen ? amber : black) << "filled or hollow";
        if (!inView) {
            // The leader reaches the edge beyond which the object lies.
            const int ex = p.x >= kBackBufferWidth ? kBackBufferWidth - 1 : x;
            const int ey = p.y >= kBackBufferHeight ? kBackBufferHeight - 1 : y;
            EXPECT_EQ(at(marked, ex, ey), amber) << "the leader to the edge";
        }
        ++kinds[!inView ? "outside" : unseen ? "hollow" : "filled"];
        // Its line number beside it, left of a marker at the right edge.
        std::size_t label = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = 6; dx < 20; ++dx) {
                const int lx = x > kBackBufferWidth - 40 ? x - dx : x + dx;
                label += at(marked, lx, y + dy) != at(plain, lx, y + dy);
            }
        EXPECT_GT(label, 20u) << "no line number beside the marker";
    }
    EXPECT_EQ(kinds, (std::map<std::string, int>{
                         {"filled", 1}, {"hollow", 2}, {"none", 2}, {"outside", 2}}));
    const quenlith::preview::PreviewKey* m = quenlith::preview::previewKey(SDLK_m, false);
    ASSERT_NE(m, nullptr);
    m->act(session);
    EXPECT_TRUE(session.picture() == plain) << "M hides every mark";
    m->act(session);
    EXPECT_TRUE(session.picture() == marked) << "and shows them again";
}

// Two windows on files of one name are told apart by their folders' names, a folder named by
// "." or ".." by what it is.
TEST_F(PreviewFolder, the_title_names_the_files_folder) {
    mkdir((dir + "/a").c_str(), 0755);
    const std::string here = std::filesystem::path(dir).filename().string();
    const char* const old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir((dir + "/a").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir + "/a/stage02.dat", "a/stage02.dat"}, {dir + "/b/stage02.dat", "b/stage02.dat"},
        {"stage02.dat", "a/stage02.dat"},          {"./stage02.dat", "a/stage02.dat"},
        {"../stage02.dat", here + "/stage02.dat"}, {"/stage02.dat", "/stage02.dat"},
    };
    for (const auto& c : cases) EXPECT_EQ(quenlith::preview::shownName(c.first), c.second);
    EXPECT_EQ(chdir(old), 0);
    std::free(const_cast<char*>(old));
}

// The terminal after a later load: the findings new since the one before, then those gone;
// one that stays, or only moved in the report's order, is not printed again.
TEST(PreviewTerminal, a_later_load_prints_what_is_new_and_what_is_gone) {
    using quenlith::check::Report;
    auto report = [](std::vector<quenlith::check::Finding> findings) {
        Report r;
        r.findings = std::move(findings);
        return r;
    };
    const Report before = report({{3, true, "a"}, {4, true, "b"}, {4, false, "c"}, {9, true, "d"}});
    struct Case {
        const char* what;
        Report after;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"the same", report({{4, false, "c"}, {3, true, "a"}, {9, true, "d"}, {4, true, "b"}}), {}},
        {"one new, one gone",
         report({{3, true, "a"}, {4, true, "b"}, {4, false, "c"}, {7, true, "e"}}),
         {"f:7: warning: e", "gone: f:9: warning: d"}},
        {"moved to another line",
         report({{3, true, "a"}, {4, true, "b"}, {4, false, "c"}, {10, true, "d"}}),
         {"f:10: warning: d", "gone: f:9: warning: d"}},
        {"all gone",
         report({}),
         {"gone: f:3: warning: a", "gone: f:4: warning: b", "gone: f:4: note: c",
          "gone: f:9: warning: d"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quenlith::preview::changedFindings("f", before, c.after), c.lines) << c.what;
}

}  // namespace
