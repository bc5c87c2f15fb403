// A frame as a 24-bit RGB PNG, top row first: written by the frames tool, read back by the
// icon maker and the window tests' comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quenlith::tools {

// False when it cannot be written, with why (the system's reason) in *why when given. A
// regular file (or none yet) is written to a file beside it, renamed over it once whole: a
// failed write leaves what was there. A link is followed; a device or a pipe is written to.
bool writePng(const std::string& path, const std::uint32_t* argb, int width, int height,
              std::string* why = nullptr);

// Any PNG as 8-bit RGB, three bytes a pixel, rows top first; false when it cannot be read.
bool readPng(const std::string& path, std::vector<std::uint8_t>* rgb, int* width, int* height);

}  // namespace quenlith::tools
