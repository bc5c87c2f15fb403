// The room cgroups leave, from file trees laid out as the kernel lays them out: the least
// over the process's own group and every group above it, what each holds less the file
// pages it could drop, and no limit where nothing says one.
#include "stagefile/cgroup_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using quenlith::stagefile::cgroupMemoryRoom;
constexpr std::size_t kMiB = std::size_t(1) << 20;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

class CgroupTree : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("quenlith-cgroup-" +
                 std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Files by their path under the root, each with its text.
    void lay(const std::map<std::string, std::string>& files) {
        for (const auto& [path, text] : files) {
            fs::create_directories((root_ / path).parent_path());
            std::ofstream(root_ / path) << text;
        }
    }
    std::size_t room(const std::string& self) {
        lay({{"self", self}});
        return cgroupMemoryRoom(root_.string(), (root_ / "self").string());
    }

    fs::path root_;
};

std::string mib(std::size_t n) {
    return std::to_string(n * kMiB) + "\n";
}

TEST_F(CgroupTree, v2_takes_the_least_room_of_the_groups_up_to_the_root) {
    lay({{"user.slice/memory.max", mib(700)},
         {"user.slice/memory.current", mib(500)},
         {"user.slice/app.scope/memory.max", "max\n"},
         {"user.slice/app.scope/memory.current", mib(100)},
         {"user.slice/app.scope/game/memory.max", mib(300)},
         {"user.slice/app.scope/game/memory.current", mib(50)}});
    // The slice above leaves 200 MiB, less than the 250 of the process's own group.
    EXPECT_EQ(room("0::/user.slice/app.scope/game\n"), 200 * kMiB);
    // From the group in the middle, the slice's room is all there is.
    EXPECT_EQ(room("0::/user.slice/app.scope\n"), 200 * kMiB);
}

TEST_F(CgroupTree, inactive_file_pages_are_not_held_and_a_full_group_leaves_nothing) {
    lay({{"box/memory.max", mib(700)},
         {"box/memory.current", mib(600)},
         {"box/memory.stat", "anon 1048576\nfile 524288000\ninactive_file 419430400\n"},
         {"full/memory.max", mib(100)},
         {"full/memory.current", mib(120)}});
    EXPECT_EQ(room("0::/box\n"), 500 * kMiB);
    EXPECT_EQ(room("0::/full\n"), std::size_t(0));
}

TEST_F(CgroupTree, v1_reads_the_memory_hierarchy_among_the_others) {
    lay({{"memory/memory.limit_in_bytes", "9223372036854771712\n"},
         {"memory/jobs/memory.limit_in_bytes", mib(700)},
         {"memory/jobs/memory.usage_in_bytes", mib(200)},
         {"memory/jobs/memory.stat", "inactive_file 999999999\ntotal_inactive_file 104857600\n"},
         {"memory/jobs/one/memory.limit_in_bytes", "9223372036854771712\n"},
         {"memory/jobs/one/memory.usage_in_bytes", mib(150)},
         {"cpu,cpuacct/jobs/one/memory.limit_in_bytes", mib(1)}});
    // 700 less (200 less 100 inactive) in the group above; the cpu hierarchy is no limit.
    EXPECT_EQ(room("12:cpu,cpuacct:/jobs/one\n4:memory:/jobs/one\n0::/\n"), 600 * kMiB);
}

TEST_F(CgroupTree, v2_beside_v1_is_read_where_systemd_mounts_it) {
    lay({{"unified/session/memory.max", mib(400)}, {"unified/session/memory.current", mib(100)}});
    EXPECT_EQ(room("1:name=systemd:/session\n0::/session\n"), 300 * kMiB);
}

TEST_F(CgroupTree, nothing_that_says_a_limit_is_no_limit) {
    lay({{"a/memory.max", "max\n"},
         {"b/memory.max", "-5\n"},
         {"c/memory.max", "99999999999999999999999\n"},
         {"escape/memory.max", mib(1)}});
    EXPECT_EQ(room("0::/a\n"), kNone);
    EXPECT_EQ(room("0::/b\n"), kNone);
    EXPECT_EQ(room("0::/c\n"), kNone);
    EXPECT_EQ(room("0::/missing/group\n"), kNone);
    EXPECT_EQ(room("garbage\n0:/nope\n0::relative\n0::/a/../../escape\n"), kNone);
    EXPECT_EQ(cgroupMemoryRoom(root_.string(), (root_ / "no-such-list").string()), kNone);
}

}  // namespace
