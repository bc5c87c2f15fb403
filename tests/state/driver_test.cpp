// The state driver, with small test states.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "stage/stage.h"

namespace {

// Shared by all the states of a test, because a state's last entry is written by its destructor. A
// bare name is an update, "draw " before it a draw and "~" before it the destruction, so the order
// of entries is the order of events.
std::vector<std::string> gLog;

// A state that returns the scripted results in turn and may hand out a successor.
class Scripted : public State<Stage> {
public:
    Scripted(std::string name, std::vector<int> results,
             std::function<State<Stage>*()> successor = nullptr)
        : name_(std::move(name)), results_(std::move(results)), successor_(std::move(successor)) {}
    ~Scripted() override { gLog.push_back("~" + name_); }

    int update(Stage*, State<Stage>** next) override {
        gLog.push_back(name_);
        // A call beyond the script throws from at(), so a driver that runs a state too often fails
        // the test instead of looping.
        const int result = results_.at(calls_++);
        // The count has already moved on, so the successor is handed out together with the last
        // scripted result: with {1}, on the first call.
        if (calls_ == static_cast<int>(results_.size()) && successor_) *next = successor_();
        return result;
    }
    void draw(Stage*) override { gLog.push_back("draw " + name_); }

private:
    std::string name_;
    std::vector<int> results_;
    std::function<State<Stage>*()> successor_;
    int calls_ = 0;
};

class Driver : public testing::Test {
protected:
    Driver() : stage(nullptr) { gLog.clear(); }
    // The log is cleared after the delete, so the old state's "~" entry does not show up in the
    // next expectation. The stage holds the new state from here on.
    void install(State<Stage>* state) {
        delete stage.state;
        stage.state = state;
        gLog.clear();
    }
    Stage stage;
};

TEST_F(Driver, result_one_without_successor_runs_the_same_state_again_at_once) {
    install(new Scripted("a", {1, 1, 0}));
    stage.update();
    EXPECT_EQ(gLog, (std::vector<std::string>{"a", "a", "a"}));
}

TEST_F(Driver, successor_with_zero_or_two_is_current_at_once_and_waits_for_the_next_frame) {
    for (int result : {0, 2}) {
        install(new Scripted("a", {result}, [] { return new Scripted("b", {0, 0}); }));
        stage.update();
        EXPECT_EQ(gLog, (std::vector<std::string>{"a", "~a"})) << result;
        stage.state->draw(&stage);
        EXPECT_EQ(gLog.back(), "draw b") << "the same frame draws the successor";
        stage.update();
        EXPECT_EQ(gLog.back(), "b");
    }
}

// The 1 from a and from b lets each successor run within the same update. The 2 from c ends that
// update with c still current, and its 0 is used up by the next one.
TEST_F(Driver, replaced_state_is_destroyed_before_its_successor_runs_and_chains_follow) {
    install(new Scripted("a", {1}, [] {
        return new Scripted("b", {1}, [] { return new Scripted("c", {2, 0}); });
    }));
    stage.update();
    EXPECT_EQ(gLog, (std::vector<std::string>{"a", "~a", "b", "~b", "c"}));
    stage.update();
    EXPECT_EQ(gLog.back(), "c") << "c runs once more in the next frame";
}

}  // namespace
