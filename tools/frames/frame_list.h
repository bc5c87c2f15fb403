// Frame lists as the frames tool takes them: numbers and ranges, "1,64-66,184".
#pragma once

#include <set>
#include <string>

namespace quenlith::tools {

// False when the list is empty or malformed; frames are 1-based.
bool parseFrameList(const std::string& text, std::set<int>* frames);

}  // namespace quenlith::tools
