// Narrow text: code page 932, with UTF-8 recognised.
#include <gtest/gtest.h>

#include "text/narrow_text.h"

namespace quenlith::text {
namespace {

// Decodes sample byte strings from code page 932 and UTF-8, then probes the UTF-8 validity check
// with one good sequence and three kinds of bad ones.
TEST(NarrowText, decodes_code_page_932_and_utf8_alike) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string utf8;
    };
    // Bytes have to be paired from the left: a 5C on its own is a backslash, while the 5C behind
    // 83 is the second half of ソ.
    const Case cases[] = {
        {"failure text in CP932",
         "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x49\x81\x5B\x83\x76\x83\x93\x82\xC9\x8E\xB8\x94\x73"
         "\x82\xB5\x82\xDC\x82\xB5\x82\xBD",
         "ファイルオープンに失敗しました"},
        {"face name", "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E", "ＭＳ ゴシック"},
        {"the same name in UTF-8", "ＭＳ ゴシック", "ＭＳ ゴシック"},
        {"ASCII", "Game Start !", "Game Start !"},
        {"0x5C stays a backslash, trail 0x5C stays in its character", "\\\x83\x5C", "\\ソ"},
        {"Microsoft's extensions", "\x87\x40\x81\x60", "①～"},
        {"half-width katakana", "\xB1\xB2", "ｱｲ"},
        {"a lone lead byte at the end", "A\x83", "A\xEF\xBF\xBD"},
        {"an undefined byte", "\xA0Z", "\xEF\xBF\xBDZ"},
    };
    for (const Case& c : cases) EXPECT_EQ(toUtf8(decodeNarrow(c.bytes.data(), c.bytes.size())), c.utf8) << c.what;
}

TEST(NarrowText, utf8_is_taken_only_when_valid) {
    EXPECT_TRUE(isValidUtf8("\xE3\x83\x86", 3));
    // E3 announces three bytes, so the length of 2 must be what stops the check.
    EXPECT_FALSE(isValidUtf8("\xE3\x83", 2)) << "cut sequence";
    // C0 AF would stand for 2F, which fits in one byte.
    EXPECT_FALSE(isValidUtf8("\xC0\xAF", 2)) << "overlong";
    // ED A0 80 would stand for D800, the first surrogate.
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80", 3)) << "surrogate";
    // Shift-JIS that happens to be no valid UTF-8 goes through code page 932.
    EXPECT_EQ(narrowToUtf8("\x83\x65\x83\x58\x83\x67"), "テスト");
}

}  // namespace
}  // namespace quenlith::text
