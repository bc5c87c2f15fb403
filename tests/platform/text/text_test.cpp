// Narrow text: code page 932, with UTF-8 recognised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/narrow_text.h"

namespace quenlith::text {
namespace {

// Checks how narrow byte strings become text: decoding, the UTF-8 validity check, the choice of a
// reading, and the conversion to UTF-8. Each test walks a table whose description is printed when
// a case fails. What is known about the source of the bytes is a setting that lasts beyond the
// call, so the tests that change it put it back before the next case. The last test derives that
// setting from a survey, which must have been given the lines before its result is asked for.
TEST(NarrowText, decodes_code_page_932_and_utf8_alike) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string utf8;
    };
    // Bytes that cannot be decoded each become U+FFFD, which is EF BF BD in UTF-8, and decoding
    // goes on behind them: A0 5A gives the replacement character and then Z.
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
    for (const Case& c : cases)
        EXPECT_EQ(toUtf8(decodeNarrow(c.bytes.data(), c.bytes.size())), c.utf8) << c.what;
}

// Valid UTF-8 is read as UTF-8; anything else is code page 932, so a loose check turns
// Shift-JIS names into Latin letters.
TEST(NarrowText, utf8_is_taken_only_when_valid) {
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
    };
    // The cases sit on both sides of each limit. A continuation byte runs from 80 to BF, so C3 7F
    // and C3 C0 fail. C1 BF would stand for 7F, which fits in one byte, and E0 9F BF for 7FF,
    // which fits in two, so both are overlong. F4 90 80 80 would be 110000, one past the highest
    // code point 10FFFF.
    const Case cases[] = {
        {"three bytes", "\xE3\x83\x86", true},
        {"continuation at its lowest", "\xC3\x80", true},
        {"continuation at its highest", "\xC3\xBF", true},
        {"continuation one below", "\xC3\x7F", false},
        {"continuation one above", "\xC3\xC0", false},
        {"Shift-JIS half-width te and voicing mark", "\xC3\xDE", false},
        {"a lone continuation", "\x80", false},
        {"overlong two bytes", "\xC0\xAF", false},
        {"overlong two bytes, highest", "\xC1\xBF", false},
        {"shortest two bytes", "\xC2\x80", true},
        {"overlong three bytes", "\xE0\x9F\xBF", false},
        {"shortest three bytes", "\xE0\xA0\x80", true},
        {"last before the surrogates", "\xED\x9F\xBF", true},
        {"first surrogate", "\xED\xA0\x80", false},
        {"last surrogate", "\xED\xBF\xBF", false},
        {"first after the surrogates", "\xEE\x80\x80", true},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", false},
        {"shortest four bytes", "\xF0\x90\x80\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"past the highest code point", "\xF4\x90\x80\x80", false},
        {"lead byte F5", "\xF5\x80\x80\x80", false},
        {"lead byte FF", "\xFF", false},
        {"cut three bytes", "\xE3\x83", false},
        {"cut four bytes", "\xF0\x90\x80", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidUtf8(c.bytes.data(), c.bytes.size()), c.valid) << c.what;
        // What a name of these bytes shows: itself when valid (and not all half-width
        // katakana, below), else its code page 932 reading.
        if (c.valid && c.bytes != "\xC3\xBF") {
            // C3 BF is valid but left out, because both its bytes lie between A1 and DF and so
            // read as two half-width katakana. C3 80 stays in, since 80 is outside that range.
            EXPECT_EQ(narrowToUtf8(c.bytes.c_str()), c.bytes) << c.what;
        }
    }
    // C3 opens a two-byte sequence but DE is no continuation byte, so the name falls back to code
    // page 932, where each of the two bytes is a character of its own.
    EXPECT_EQ(narrowToUtf8("\xC3\xDE"), "ﾃﾞ");
    EXPECT_EQ(narrowToUtf8("\xC3\x80"), "À");
    EXPECT_EQ(narrowToUtf8("\x83\x65\x83\x58\x83\x67"), "テスト");
}

// Names whose every non-ASCII byte is half-width katakana are code page 932 even when they
// are valid UTF-8, unless their file said it is UTF-8.
TEST(NarrowText, half_width_katakana_names_are_code_page_932) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown, shownFromUtf8File;
        NarrowReading reading;
    };
    // One non-ASCII byte outside A1 to DF is enough to keep valid UTF-8 as UTF-8, as C2 A0 and E0
    // A0 B1 show. C3 BD C4 ends in a cut sequence, so it stays code page 932 even when its file is
    // said to be UTF-8. In Café the bytes C3 A9 are both in the range, so only the file's word
    // makes them é.
    const Case cases[] = {
        {"mei", "\xD2\xB2", "ﾒｲ", "Ҳ", NarrowReading::Cp932HalfWidth},
        {"tesu", "\xC3\xBD", "ﾃｽ", "ý", NarrowReading::Cp932HalfWidth},
        {"tesuto, not valid UTF-8", "\xC3\xBD\xC4", "ﾃｽﾄ", "ﾃｽﾄ", NarrowReading::Cp932},
        {"full width in Shift-JIS", "\x83\x65\x83\x58\x83\x67", "テスト", "テスト",
         NarrowReading::Cp932},
        {"full width in UTF-8", "テスト", "テスト", "テスト", NarrowReading::Utf8},
        {"three-byte sequences", "ステージ 2", "ステージ 2", "ステージ 2", NarrowReading::Utf8},
        {"Café in UTF-8", "Caf\xC3\xA9", "Cafﾃｩ", "Café", NarrowReading::Cp932HalfWidth},
        {"the last half-width byte, 0xDF", "\xDF\xB1", "ﾟｱ", "\xDF\xB1",
         NarrowReading::Cp932HalfWidth},
        {"the first, 0xA1", "\xC3\xA1", "ﾃ｡", "á", NarrowReading::Cp932HalfWidth},
        {"0xA0, below them", "\xC2\xA0", "\xC2\xA0", "\xC2\xA0", NarrowReading::Utf8},
        {"0xE0, above them", "\xE0\xA0\xB1", "\xE0\xA0\xB1", "\xE0\xA0\xB1", NarrowReading::Utf8},
        {"ASCII", "Stage", "Stage", "Stage", NarrowReading::Ascii},
    };
    for (const Case& c : cases) {
        // This reading and the conversion below run with the flag off, so they rest on the bytes
        // alone.
        EXPECT_EQ(narrowReading(c.bytes.data(), c.bytes.size()), c.reading) << c.what;
        EXPECT_EQ(narrowToUtf8(c.bytes.c_str()), c.shown) << c.what;
        setNarrowSourceUtf8(true);
        const std::string fromUtf8File = narrowToUtf8(c.bytes.c_str());
        setNarrowSourceUtf8(false);
        EXPECT_EQ(fromUtf8File, c.shownFromUtf8File) << c.what << ", from a UTF-8 file";
    }
}

// A stage file's names are read as all its bytes together say, comments too: Shift-JIS
// names that mix half-width and full-width characters and happen to be valid UTF-8 show as
// written, and a file's other lines can decide for a name.
TEST(NarrowText, a_file_reads_its_names_as_all_its_bytes_say) {
    struct Case {
        const char* what;
        std::string otherLine, bytes;
        std::string shown;
        NarrowReading reading;
    };
    // The ByFile rows are valid in both encodings. C3 BD C4 82 50 is ý, Ă, P in UTF-8, but three
    // half-width characters and the pair 82 50 in code page 932. In the row with a Shift-JIS
    // comment, 83 cannot start a UTF-8 sequence, so that line settles the file, and the name E3 81
    // 82 E3 81 84 is paired as E381, 82E3, 8184.
    const Case cases[] = {
        {"mei", "", "\xD2\xB2", "ﾒｲ", NarrowReading::Cp932HalfWidth},
        {"tesu", "", "\xC3\xBD", "ﾃｽ", NarrowReading::Cp932HalfWidth},
        {"tesuto, not valid UTF-8", "", "\xC3\xBD\xC4", "ﾃｽﾄ", NarrowReading::Cp932},
        {"full width in Shift-JIS", "", "\x83\x65\x83\x58\x83\x67", "テスト", NarrowReading::Cp932},
        {"full width in UTF-8", "", "テスト", "テスト", NarrowReading::Utf8},
        {"three-byte sequences", "", "ステージ 2", "ステージ 2", NarrowReading::Utf8},
        {"Café in UTF-8", "", "Caf\xC3\xA9", "Cafﾃｩ", NarrowReading::Cp932HalfWidth},
        {"ASCII", "", "Stage", "Stage", NarrowReading::Ascii},
        {"tesuto and a full-width one (ýĂP in UTF-8)", "", "\xC3\xBD\xC4\x82\x50", "ﾃｽﾄ１",
         NarrowReading::Cp932ByFile},
        {"tesuto and a full-width ! (ýāI in UTF-8)", "", "\xC3\xBD\xC4\x81\x49", "ﾃｽﾄ！",
         NarrowReading::Cp932ByFile},
        {"teema and a full-width one (ðςP in UTF-8)", "", "\xC3\xB0\xCF\x82\x50", "ﾃｰﾏ１",
         NarrowReading::Cp932ByFile},
        {"two-byte UTF-8 that code page 932 lacks (0x80)", "", "\xC3\x80 \xC3\xA9", "À é",
         NarrowReading::Utf8},
        {"a Shift-JIS comment: a name valid as UTF-8 is Shift-JIS", "//\x83\x65\x83\x58",
         "\xE3\x81\x82\xE3\x81\x84", "縺ゅ＞", NarrowReading::Cp932ByFile},
        {"a UTF-8 comment: Café is UTF-8", "//テスト", "Caf\xC3\xA9", "Café", NarrowReading::Utf8},
    };
    // Past 64 KB a line is looked at in pieces; the half-width bytes put a naive cut
    // between 82 and 50 here, in the middle of "１".
    std::string repeated = "ab", repeatedShown = "ab";
    // Each round adds five bytes, for 100002 in all. With "StageName," and "ab" ahead of them,
    // byte 65536 lies 65524 bytes into the groups, and 65524 mod 5 = 4: C3 BD C4 82 falls before
    // it and 50 after.
    for (int i = 0; i < 20000; ++i) repeated += "\xC3\xBD\xC4\x82\x50", repeatedShown += "ﾃｽﾄ１";
    const Case longLine = {"a long line of them", "", repeated, repeatedShown,
                           NarrowReading::Cp932ByFile};
    // Pointers spare a copy of the long strings; the cases and longLine outlive this list.
    std::vector<const Case*> all;
    for (const Case& c : cases) all.push_back(&c);
    all.push_back(&longLine);
    for (const Case* c : all) {
        NarrowSourceSurvey survey;
        // An empty otherLine adds zero bytes, so in those rows the name's own line decides alone.
        survey.add(c->otherLine.data(), c->otherLine.size());
        const std::string line = "StageName," + c->bytes;
        survey.add(line.data(), line.size());
        // The surveyed source has to be in force for both the reading and the conversion, and is
        // taken back before the checks.
        setNarrowSource(survey.source());
        const NarrowReading reading = narrowReading(c->bytes.data(), c->bytes.size());
        const std::string shown = narrowToUtf8(c->bytes.c_str());
        setNarrowSource(NarrowSource::Unsaid);
        EXPECT_EQ(reading, c->reading) << c->what;
        // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print both strings,
        // and the long line's shown text is 240002 bytes.
        EXPECT_TRUE(shown == c->shown) << c->what;
    }
}

// The first line a Shift-JIS author may write to say so: a comment naming the encoding, in
// any case, with blanks and slashes around it; nothing else is taken for one.
TEST(NarrowText, a_comment_names_the_encoding_only_as_written) {
    const std::pair<std::string, NarrowSource> lines[] = {
        {"//encoding: Shift-JIS", NarrowSource::ShiftJis},
        {"// Encoding : shift_jis //", NarrowSource::ShiftJis},
        {"/encoding:SJIS", NarrowSource::ShiftJis},
        {"//\tENCODING:\tcp932 ", NarrowSource::ShiftJis},
        {"//encoding: UTF-8", NarrowSource::Utf8},
        {"// encoding: utf8", NarrowSource::Utf8},
        {"//encoding: Shift-JISX", NarrowSource::Unsaid},
        {"//encoding Shift-JIS", NarrowSource::Unsaid},
        {"//encoding:", NarrowSource::Unsaid},
        {"//encoding: EUC-JP", NarrowSource::Unsaid},
        {"// the encoding: Shift-JIS", NarrowSource::Unsaid},
        {"encoding: Shift-JIS", NarrowSource::Unsaid},
        {" //encoding: Shift-JIS", NarrowSource::Unsaid},
        {"", NarrowSource::Unsaid},
        {"/", NarrowSource::Unsaid},
    };
    for (const auto& [line, source] : lines)
        EXPECT_EQ(declaredSource(line.data(), line.size()), source) << line;
}

}  // namespace
}  // namespace quenlith::text
