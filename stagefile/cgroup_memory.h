// The memory a control group (cgroup) leaves the process: the kernel's limit for the group
// the process is in, or for any group above it, less what that group already holds. Past
// it the kernel's out-of-memory killer ends the process without a word, so the reader's
// budget takes it into account as it does the address space.
#pragma once

#include <cstddef>
#include <string>

namespace quenlith::stagefile {

// `root` is where the cgroup file systems are mounted (the unified one there, each v1
// hierarchy in a folder named after its controllers), `self` the process's list of its
// groups in the form of /proc/self/cgroup. Under cgroup v2 each group from the process's own
// up to the root is asked its memory.max (systemd's MemoryMax= is written there); under v1,
// the memory hierarchy's memory.limit_in_bytes. What a group holds is its memory.current
// (v1: memory.usage_in_bytes) less its inactive file pages (memory.stat), which the kernel
// drops before it kills anyone. The least room of all those groups; SIZE_MAX where no
// group is limited or none can be read.
std::size_t cgroupMemoryRoom(const std::string& root = "/sys/fs/cgroup",
                             const std::string& self = "/proc/self/cgroup");

}  // namespace quenlith::stagefile
