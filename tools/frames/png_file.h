// Writing a frame as a 24-bit RGB PNG, top row first.
#pragma once

#include <cstdint>
#include <string>

namespace quenlith::tools {

bool writePng(const std::string& path, const std::uint32_t* argb, int width, int height);

}  // namespace quenlith::tools
