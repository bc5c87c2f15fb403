// Narrow (8-bit) text to Unicode. Narrow strings are code page 932, except that a text
// which is valid UTF-8 and holds a non-ASCII character is read as UTF-8: stage files
// written on Linux usually are, and Shift-JIS text is seldom valid UTF-8. The common
// exception is half-width katakana: two or three of them are often valid UTF-8 as well
// ("ﾃｽ" is C3 BD, "ý"), so a text whose every non-ASCII byte is half-width katakana
// (0xA1-0xDF) is read as code page 932, unless its source said it is UTF-8; and a source
// that is Shift-JIS, by its word or by its bytes together (narrow_source.h), has all its
// texts read so.
// Bytes that decode to nothing become U+FFFD; decoding never fails.
#pragma once

#include <narrow_source.h>  // setNarrowSource

#include <cstddef>
#include <string>

namespace quenlith::text {

enum class NarrowReading {
    Ascii,           // the same either way
    Utf8,            // valid UTF-8, not all half-width katakana (or its source said UTF-8)
    Cp932HalfWidth,  // valid UTF-8 too, but every non-ASCII byte is half-width katakana
    Cp932ByFile,     // valid UTF-8 too, but its source is Shift-JIS
    Cp932,           // not valid UTF-8
};
NarrowReading narrowReading(const char* text, std::size_t length);

std::u32string decodeNarrow(const char* text, std::size_t length);
std::u32string decodeNarrow(const char* text);  // up to the terminating zero

// One reading alone, whatever narrowReading says.
std::u32string decodeUtf8(const char* text, std::size_t length);
std::u32string decodeCp932(const char* text, std::size_t length);

std::string toUtf8(const std::u32string& text);
std::string narrowToUtf8(const char* text);

std::string wideToUtf8(const wchar_t* text);

bool isValidUtf8(const char* text, std::size_t length);
// Every byte belongs to a character code page 932 defines.
bool isValidCp932(const char* text, std::size_t length);

}  // namespace quenlith::text
