// The checker against the program itself: for generated stages of one and two objects, it
// warns on an object's row exactly when taking that object out changes no pixel of the
// first frame in play, as the real program draws it.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "check/stage_check.h"
#include "run/play_frame.h"
#include "support/headless_program.h"

namespace {

using quenlith::run::kPlayFrame;

// A small deterministic generator (a linear congruential one): the same stages every run.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : state_(seed) {}
    int between(int lo, int hi) {  // inclusive
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return lo + static_cast<int>((state_ >> 33) % static_cast<std::uint64_t>(hi - lo + 1));
    }
    template <typename T>
    const T& pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(between(0, static_cast<int>(from.size()) - 1))];
    }

private:
    std::uint64_t state_;
};

std::string sphere(int x, int y, int r) {
    return "Object,Sphere," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(r);
}
std::string box(int x, int y, int w, int h, int d) {
    return "Object,Box," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
           "," + std::to_string(h) + "," + std::to_string(d);
}

// Object rows of every kind the checker must judge: near and across the view's edges (it
// reaches about x = +-140 at y = 0, y = -115 and y = 240 at x = 0), around the eye, boxes of
// one zero size edge-on and face-on, tiny ones, flat ones too large to draw; and big ones to
// hide others behind. One throw
// of the dice a statement: a call's arguments have no order of evaluation, and the stages
// must be the same whichever compiler built the test.
std::vector<std::string> objectRows(Dice& dice) {
    std::vector<std::string> rows;
    for (int i = 0; i < 40; ++i) {  // at the left and right edges
        const int r = dice.between(2, 25);
        const int side = dice.between(0, 1) ? 1 : -1;
        const int x = side * (dice.between(125, 175) + r / 2);
        const int y = dice.between(-60, 120);
        rows.push_back(dice.between(0, 2) ? sphere(x, y, r) : box(x, y, 2 * r, r, 2 * r));
    }
    // Spheres whose edge lies a sliver inside the right edge, or just past it.
    for (int r = 5; r <= 30; r += 2)
        for (int past = 0; past <= 1; ++past) rows.push_back(sphere(140 + r + past, 0, r));
    for (int i = 0; i < 30; ++i) {  // at the top and bottom edges
        const int r = dice.between(2, 25);
        const int y = dice.between(0, 1) ? dice.between(215, 275) : dice.between(-140, -95);
        const int x = dice.between(-100, 100);
        rows.push_back(dice.between(0, 2) ? sphere(x, y, r) : box(x, y, r, 2 * r, r));
    }
    for (int i = 0; i < 16; ++i) {  // around the eye (0, -300, -250), and just not
        const int r = dice.between(380, 420);
        const int x = dice.between(-10, 10);
        const int y = dice.between(-20, 20);
        const int s = 2 * r - 100;
        rows.push_back(dice.between(0, 1) ? sphere(x, y / 2, r) : box(0, y, s, s, s));
    }
    for (int i = 0; i < 30; ++i) {  // flat boxes: edge-on at x = 0 or +-1, or face-on
        const int x = dice.between(0, 2) ? dice.between(-1, 1) : dice.between(-120, 120);
        const int s = dice.between(0, 2);
        const int a = dice.between(5, 80);
        const int b = dice.between(5, 80);
        const int y = dice.between(-80, 150);
        rows.push_back(s == 0   ? box(x, y, 0, a, b)
                       : s == 1 ? box(x, y, a, 0, b)
                                : box(x, y, a, b, 0));
    }
    for (int i = 0; i < 30; ++i) {  // tiny, and no size at all
        const int x = dice.between(-150, 150);
        const int y = dice.between(-120, 250);
        const int s = dice.between(0, 4);
        const int w = dice.between(0, 1);
        const int h = dice.between(0, 1);
        rows.push_back(s == 0   ? sphere(x, y, w)
                       : s == 1 ? box(x, y, w, h, 1)
                       : s == 2 ? box(x, y, 1, 1, h)
                       : s == 3 ? box(x, y, 0, 1, 1)
                                : box(x, y, 1, 0, 1));
    }
    for (int i = 0; i < 8; ++i) {  // flat and huge: the size, not the angle, hides them
        const int x = dice.between(-60, 60);
        const int y = dice.between(-40, 120);
        const int a = dice.between(20, 60);
        const int huge = 2147483647 - dice.between(0, 1000);
        rows.push_back(dice.between(0, 1) ? box(x, y, a, huge, 0) : box(x, y, 0, huge, a));
    }
    return rows;
}

// A row given twice with an object between the copies that meets them: where the three tie
// in depth, the last copy wins, and without it the object between would.
std::vector<std::vector<std::string>> copiesAroundAnother(Dice& dice) {
    std::vector<std::vector<std::string>> stages;
    for (int i = 0; i < 30; ++i) {
        const int x = dice.between(-60, 60);
        const int y = dice.between(-40, 60);
        const int s = dice.between(20, 60);
        const std::string copy = dice.between(0, 1) ? box(x, y, s, s, s) : sphere(x, y, s / 2);
        const int cx = x + dice.between(-s / 2, s / 2);
        const int cy = y + dice.between(-s / 2, s / 2);
        const int c = dice.between(10, 60);
        const std::string between = dice.between(0, 1)
                                        ? box(cx, cy, c, dice.between(10, 60), dice.between(10, 60))
                                        : sphere(cx, cy, c / 2);
        stages.push_back({copy, between, copy});
    }
    return stages;
}

// Pairs where one may hide the other: a big box or sphere near the middle and something
// behind it (further along +y), either first.
std::vector<std::pair<std::string, std::string>> hidingPairs(Dice& dice) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 50; ++i) {
        const int size = dice.between(40, 160);
        const bool frontBox = dice.between(0, 1);
        const int fx = dice.between(-30, 30);
        const int fy = dice.between(-40, 10);
        const std::string front =
            frontBox ? box(fx, fy, size, size, size) : sphere(fx, fy, size / 2);
        const int r = dice.between(3, 30);
        const bool backRound = dice.between(0, 1);
        const int bx = dice.between(-40, 40);
        const int by = dice.between(20, 110);
        const std::string back = backRound ? sphere(bx, by, r) : box(bx, by, r, r, r);
        pairs.push_back(dice.between(0, 1) ? std::make_pair(front, back)
                                           : std::make_pair(back, front));
    }
    return pairs;
}

// Two boxes meeting in a plane: one inside another sharing a face plane (faces in one plane
// fight by rounding, not by exact ties), a flat box on a face of a box, and one exactly on a
// face (the very same depths), either drawn first; all of the same grey where they share a
// plane.
std::vector<std::vector<std::string>> sharedPlanes(Dice& dice) {
    std::vector<std::vector<std::string>> stages;
    for (int i = 0; i < 48; ++i) {
        const int x = dice.between(-60, 60);
        const int y = dice.between(-40, 60);
        const int w = 2 * dice.between(10, 40);
        const int h = 2 * dice.between(10, 40);
        const int d = 2 * dice.between(10, 40);
        const std::string outer = box(x, y, w, h, d);
        const int a = 2 * dice.between(2, w / 2 - 1);
        const int b = 2 * dice.between(2, d / 2 - 1);
        const int c = 2 * dice.between(2, h / 2 - 1);
        std::string inner;
        switch (dice.between(0, 5)) {
            case 0:  // inside, sharing the front and back planes
                inner = box(x + dice.between(-(w - a) / 2, (w - a) / 2), y, a, h, b);
                break;
            case 1:  // inside, sharing the front plane only
                inner = box(x, y - (h - c) / 2, a, c, b);
                break;
            case 2:  // inside, sharing the side planes
                inner = box(x, y, w, c, b);
                break;
            case 3:  // flat, on the front face
                inner = box(x + dice.between(-(w - a) / 2, (w - a) / 2), y - h / 2, a, 0, b);
                break;
            case 4:  // flat, on a side face
                inner = box(x + (dice.between(0, 1) ? w / 2 : -w / 2), y, 0, c, b);
                break;
            default:  // flat, the front face itself: the same corners, the same depths
                inner = box(x, y - h / 2, w, 0, d);
                break;
        }
        stages.push_back(dice.between(0, 1) ? std::vector<std::string>{outer, inner}
                                            : std::vector<std::string>{inner, outer});
    }
    return stages;
}

std::string stageOf(const std::vector<std::string>& rows) {
    std::string text = "StageName,Generated\n";
    for (const std::string& row : rows) text += row + "\n";
    return text;
}

// Frame kPlayFrame of the real program on the stage, by the stage's text.
class Pictures {
public:
    const std::vector<std::uint32_t>& of(const std::vector<std::string>& rows) {
        const std::string text = stageOf(rows);
        auto found = pictures_.find(text);
        if (found != pictures_.end()) return found->second;
        quenlith::test::HeadlessProgram program;
        program.writeStageFile(text);
        program.keepFrames({kPlayFrame});
        quenlith::test::ProgramRun run = program.run(kPlayFrame);
        return pictures_[text] = run.frames[kPlayFrame].pixels;
    }

private:
    std::map<std::string, std::vector<std::uint32_t>> pictures_;
};

TEST(StageCheckTruth, warns_on_an_object_exactly_when_it_changes_no_pixel_in_play) {
    Dice dice(0x5eed);
    const std::vector<std::string> singles = objectRows(dice);
    std::vector<std::vector<std::string>> stages;
    for (const std::string& row : singles) stages.push_back({row});
    for (int i = 0; i < 120; ++i) stages.push_back({dice.pick(singles), dice.pick(singles)});
    for (const auto& pair : hidingPairs(dice)) stages.push_back({pair.first, pair.second});
    // A row given twice: either alone shows what both show.
    stages.push_back({sphere(-100, 0, 30), sphere(-100, 0, 30)});
    for (const auto& rows : copiesAroundAnother(dice)) stages.push_back(rows);
    for (const auto& rows : sharedPlanes(dice)) stages.push_back(rows);
    // A flat box in front of a box, of its grey, with a sphere between them drawn after it:
    // the flat box's colour is the box's, yet without it the sphere would show.
    for (const int x : {0, 12})
        stages.push_back({box(0, 0, 60, 60, 60), box(0, -40, 30, 0, 30), sphere(x, -36, 4)});

    // The program's pictures first: the checker and a program run each hold the headless
    // window system while they live.
    Pictures pictures;
    std::vector<std::vector<bool>> changes;  // by stage, by object
    for (const auto& rows : stages) {
        const std::vector<std::uint32_t>& with = pictures.of(rows);
        ASSERT_FALSE(with.empty()) << stageOf(rows);
        std::vector<bool> changed;
        for (std::size_t o = 0; o < rows.size(); ++o) {
            std::vector<std::string> without = rows;
            without.erase(without.begin() + static_cast<std::ptrdiff_t>(o));
            changed.push_back(pictures.of(without) != with);
        }
        changes.push_back(changed);
    }

    quenlith::check::StageChecker checker;
    ASSERT_TRUE(checker.ready());
    std::size_t unseen = 0, objects = 0;
    std::map<std::string, int> causes;  // by the cause's words, for the log
    for (std::size_t s = 0; s < stages.size(); ++s) {
        std::istringstream in(stageOf(stages[s]));
        const quenlith::check::Report report = checker.check(in);
        for (std::size_t o = 0; o < stages[s].size(); ++o) {
            const std::size_t line = o + 2;  // after the name's row
            std::string warned;
            for (const auto& finding : report.findings)
                if (finding.line == line && finding.warning) warned += finding.text + "; ";
            EXPECT_EQ(warned.empty(), changes[s][o])
                << "line " << line << " of\n"
                << stageOf(stages[s]) << (warned.empty() ? "no warning" : warned);
            for (const char* cause :
                 {"outside the view", "encloses the eye", "edge-on", "too small", "hidden behind",
                  "zero size", "sliver", "the same as", "too large", "has the colour of"})
                causes[cause] += warned.find(cause) != std::string::npos;
            unseen += !changes[s][o];
            ++objects;
        }
    }
    // The generator is worth its name: a good share of its objects show, a good share do not.
    EXPECT_GT(unseen, objects / 5);
    EXPECT_LT(unseen, objects * 4 / 5);
    std::cout << stages.size() << " stages, " << objects << " objects, " << unseen
              << " of them unseen:";
    for (const auto& [cause, count] : causes) std::cout << " " << cause << " " << count << ";";
    std::cout << "\n";
    // Each cause the checker names is among them.
    for (const auto& [cause, count] : causes) EXPECT_GT(count, 0) << cause;
}

}  // namespace
