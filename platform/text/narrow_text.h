// Narrow (8-bit) text to Unicode. Narrow strings are code page 932, except that a text
// which is valid UTF-8 and holds a non-ASCII character is read as UTF-8: stage files
// written on Linux usually are, and Shift-JIS text is almost never valid UTF-8.
// Bytes that decode to nothing become U+FFFD; decoding never fails.
#pragma once

#include <cstddef>
#include <string>

namespace quenlith::text {

std::u32string decodeNarrow(const char* text, std::size_t length);
std::u32string decodeNarrow(const char* text);  // up to the terminating zero

std::string toUtf8(const std::u32string& text);
std::string narrowToUtf8(const char* text);

std::string wideToUtf8(const wchar_t* text);

bool isValidUtf8(const char* text, std::size_t length);

}  // namespace quenlith::text
