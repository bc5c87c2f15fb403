#include "stagefile/cgroup_memory.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace quenlith::stagefile {
namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The first word of a file as a byte count; kNone for "max", a file that is not there or
// does not hold a number. v1 writes "no limit" as a number near 2^63, which stays as large.
std::size_t bytesIn(const std::string& path) {
    std::ifstream file(path);
    std::string word;
    if (!(file >> word) || word.empty() || word.find_first_not_of("0123456789") != word.npos)
        return kNone;
    std::uint64_t value = 0;
    for (char digit : word) {
        const unsigned d = static_cast<unsigned>(digit - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return kNone;
        value = value * 10 + d;
    }
    return value >= kNone ? kNone : static_cast<std::size_t>(value);
}

// A key's value in a memory.stat file; 0 when it is not there.
std::size_t statOf(const std::string& path, const std::string& key) {
    std::ifstream file(path);
    std::string name;
    std::uint64_t value;
    while (file >> name >> value)
        if (name == key) return static_cast<std::size_t>(value);
    return 0;
}

// The room a group and every group above it leave, `folder` being the group's own folder
// under `mount` (both without a trailing slash).
std::size_t roomUp(const std::string& mount, std::string group, const char* limitFile,
                   const char* usageFile, const char* inactiveKey) {
    std::size_t room = kNone;
    for (;;) {
        const std::string folder = mount + group;
        const std::size_t limit = bytesIn(folder + "/" + limitFile);
        if (limit != kNone) {
            const std::size_t used = bytesIn(folder + "/" + usageFile);
            // Without a count of what it holds, the whole limit is the room.
            std::size_t held = used == kNone ? 0 : used;
            held -= std::min(held, statOf(folder + "/memory.stat", inactiveKey));
            room = std::min(room, limit - std::min(limit, held));
        }
        if (group.empty()) return room;
        group.erase(group.find_last_of('/'));
    }
}

}  // namespace

std::size_t cgroupMemoryRoom(const std::string& root, const std::string& self) {
    std::ifstream list(self);
    std::string line;
    std::size_t room = kNone;
    // Each line: hierarchy number, controllers (empty for v2), the group's path.
    while (std::getline(list, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == line.npos ? line.npos : line.find(':', first + 1);
        if (second == line.npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string group = line.substr(second + 1);
        if (group.empty() || group[0] != '/') continue;
        while (!group.empty() && group.back() == '/') group.pop_back();
        // A path with ".." would lead out of the mount: a list that says so is not believed.
        if (group.find("/..") != group.npos) continue;
        if (controllers.empty()) {
            // v2 is mounted at the root itself, or beside the v1 hierarchies as "unified".
            for (const char* mount : {"", "/unified"})
                room = std::min(room, roomUp(root + mount, group, "memory.max", "memory.current",
                                             "inactive_file"));
        } else {
            std::istringstream names(controllers);
            std::string name;
            bool memory = false;
            while (std::getline(names, name, ',')) memory = memory || name == "memory";
            if (memory)
                room =
                    std::min(room, roomUp(root + "/" + controllers, group, "memory.limit_in_bytes",
                                          "memory.usage_in_bytes", "total_inactive_file"));
        }
    }
    return room;
}

}  // namespace quenlith::stagefile
