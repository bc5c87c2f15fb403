// The construct file reader, on in-memory streams and on real files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

#include "stagefile/construct_table.h"
#include "stagefile/limited_input.h"
#include "text/narrow_text.h"

namespace {

// A table written as rows of "value:text" fields, for readable expectations.
typedef std::vector<std::vector<std::pair<int, std::string>>> Rows;

// Copies the table into plain pairs so that EXPECT_EQ can compare and print whole tables. A row
// without fields becomes an empty vector, which stays distinct from a row holding one empty field.
Rows rowsOf(const ConstructTable& table) {
    Rows rows;
    for (const ConstructRow& row : table) {
        rows.emplace_back();
        for (const ConstructField& field : row) rows.back().emplace_back(field.value, field.text);
    }
    return rows;
}

// Each call reads from a stream of its own, so no case inherits a position or an error state from
// the one before.
Rows read(const std::string& bytes) {
    std::istringstream in(bytes);
    return rowsOf(readConstructTable(in));
}

TEST(ConstructReader, reads_lines_comments_and_fields) {
    struct Case {
        const char* what;
        std::string bytes;
        Rows rows;
    };
    const std::pair<int, std::string> empty = {0, ""};
    const std::vector<std::pair<int, std::string>> emptyLine;  // a row without fields
    // Rows are counted by line feeds: each one ends a line, and whatever follows the last one is a
    // line too, even when it is empty. So "" gives one empty row and "b\r\n" at the end gives the
    // row of b and an empty one. A comment line gives no row: "/x\n/y" leaves none, while
    // "/x\n/y\n" leaves the empty line after the final line feed.
    const Case cases[] = {
        {"the example stage",
         "//test stage\nStageName,Test "
         "Stage\nObject,Sphere,-100,0,30\nObject,Box,120,-40,60,20,60\n",
         {{{0, "StageName"}, {0, "Test Stage"}},
          {{0, "Object"}, {0, "Sphere"}, {-100, "-100"}, {0, "0"}, {30, "30"}},
          {{0, "Object"},
           {0, "Box"},
           {120, "120"},
           {-40, "-40"},
           {60, "60"},
           {20, "20"},
           {60, "60"}},
          emptyLine}},
        {"no final line feed", "a,1", {{{0, "a"}, {1, "1"}}}},
        {"empty file", "", {emptyLine}},
        {"comments only, no final line feed", "/x\n/y", {}},
        {"comments only, final line feed", "/x\n/y\n", {emptyLine}},
        {"a blank before the slash is text", " /x", {{{0, " /x"}}}},
        {"a slash inside a field is text", "a/b", {{{0, "a/b"}}}},
        {"empty line between", "a\n\nb", {{{0, "a"}}, emptyLine, {{0, "b"}}}},
        {"empty fields", ",a,,", {{empty, {0, "a"}, empty, empty}}},
        {"one comma", ",", {{empty, empty}}},
        {"CRLF line ends", "a,1\r\nb\r\n", {{{0, "a"}, {1, "1"}}, {{0, "b"}}, emptyLine}},
        {"a lone carriage return stays", "a\rb\n", {{{0, "a\rb"}}, emptyLine}},
        {"a last carriage return without line feed stays", "a\r", {{{0, "a\r"}}}},
        {"numbers read like atoi",
         " -7,+5,-,3.5,12abc, 42 ,\t9",
         {{{-7, " -7"}, {5, "+5"}, {0, "-"}, {3, "3.5"}, {12, "12abc"}, {42, " 42 "}, {9, "\t9"}}}},
        {"every blank atoi skips, before a number",
         "\v-100,\f8,\r3,\t-2, \v\f\r\t+7,\n",
         {{{-100, "\v-100"}, {8, "\f8"}, {3, "\r3"}, {-2, "\t-2"}, {7, " \v\f\r\t+7"}, empty},
          emptyLine}},
        {"Shift-JIS and UTF-8 bytes pass through",
         "StageName,\x83\x65\x83\x58\x83\x67,テスト",
         {{{0, "StageName"}, {0, "\x83\x65\x83\x58\x83\x67"}, {0, "テスト"}}}},
        {"a byte-order mark before the first line is no part of it",
         "\xEF\xBB\xBFStageName,Caf\xC3\xA9\n",
         {{{0, "StageName"}, {0, "Caf\xC3\xA9"}}, emptyLine}},
        {"nor of a first line that is a comment", "\xEF\xBB\xBF//x\na", {{{0, "a"}}}},
        {"anywhere else it is text",
         "a\n\xEF\xBB\xBF,b\xEF\xBB\xBF",
         {{{0, "a"}}, {{0, "\xEF\xBB\xBF"}, {0, "b\xEF\xBB\xBF"}}}},
        {"as is a part of one", "\xEF\xBBStage", {{{0, "\xEF\xBBStage"}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.bytes), c.rows) << c.what;
}

// The names of a file that begins with a byte-order mark are drawn as UTF-8, even those
// that would otherwise be read as half-width katakana; the next file read says again.
TEST(ConstructReader, a_byte_order_mark_makes_the_names_utf8) {
    using quenlith::text::NarrowReading;
    // The last two bytes, C3 and A9, are one letter in UTF-8, but both also lie in the range A1 to
    // DF that code page 932 gives to half-width katakana. The bytes alone therefore fit either
    // reading, and only the mark decides.
    const std::string cafe = "Caf\xC3\xA9";
    // The reading is asked for without the table, so it is state that outlives a read. The
    // alternation checks both changes: a marked file sets UTF-8, and the unmarked one after it
    // must take that back.
    for (const bool mark : {true, false, true, false}) {
        std::istringstream in((mark ? "\xEF\xBB\xBF" : "") + ("StageName," + cafe + "\n"));
        const ConstructTable table = readConstructTable(in);
        // The first field must come out the same with and without the mark, which shows that its
        // three bytes were dropped from the text.
        ASSERT_EQ(table.at(0).at(0).text, "StageName");
        EXPECT_EQ(quenlith::text::narrowReading(cafe.data(), cafe.size()),
                  mark ? NarrowReading::Utf8 : NarrowReading::Cp932HalfWidth);
    }
}

// Lengths are chosen so that text can be neither cut nor split: a whole line of 1023 bytes, fields
// of 127 and 128 bytes side by side, and a field of 5000 bytes with more input after it.
TEST(ConstructReader, long_lines_and_fields_are_kept_whole) {
    const std::string line1023(1023, 'x');
    EXPECT_EQ(read(line1023), (Rows{{{0, line1023}}}));
    const std::string field127(127, '7');
    const std::string field128 = "5" + std::string(127, 'y');
    // Both fields keep their full text while their values differ: 127 sevens are far past 32 bits
    // and saturate at the maximum, whereas the other number ends at the first y and gives 5.
    EXPECT_EQ(read(field127 + "," + field128),
              (Rows{{{std::numeric_limits<std::int32_t>::max(), field127}, {5, field128}}}));
    // The comma and the line feed come only after 5000 bytes, so the field b and the row of next
    // appear only if the reader still finds separators that far into a line.
    const std::string longLine = std::string(5000, 'a') + ",b\nnext";
    EXPECT_EQ(read(longLine), (Rows{{{0, std::string(5000, 'a')}, {0, "b"}}, {{0, "next"}}}));
}

TEST(ConstructReader, numbers_beyond_32_bits_saturate) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Each limit stands next to the first number past it: 2147483647 fits and 2147483648 is held
    // at the same value, and likewise at the negative end. The long row of nines does not fit 64
    // bits either, so parsing into a wider integer and clamping afterwards would not be enough by
    // itself.
    const Case cases[] = {{"2147483647", 2147483647},
                          {"2147483648", 2147483647},
                          {"-2147483648", std::numeric_limits<std::int32_t>::min()},
                          {"-2147483649", std::numeric_limits<std::int32_t>::min()},
                          {"99999999999999999999999", 2147483647},
                          {"-0", 0}};
    for (const Case& c : cases) EXPECT_EQ(constructFieldValue(c.text), c.value) << c.text;
}

TEST(ConstructReader, stops_in_order_on_a_failed_stream) {
    std::istringstream in("a\nb\n");
    // The stream is broken before the first read, though two lines wait in its buffer. The table
    // must then have no rows at all, unlike an empty file, which gives one empty row.
    in.setstate(std::ios::badbit);
    EXPECT_TRUE(readConstructTable(in).empty());
    std::ifstream directory("/");
    EXPECT_TRUE(readConstructTable(directory).empty()) << "a directory reads as an error";
}

TEST(ConstructReader, real_files_with_crlf_and_with_or_without_final_line_feed) {
    const std::string path = testing::TempDir() + "/reader_test.dat";
    // The same two lines with and without the last line end: after the final line feed a third,
    // empty row follows, without it there are two.
    for (const auto& [bytes, rows] :
         {std::pair<std::string, size_t>{"StageName,S\r\nObject,Box,1,2,3,4,5\r\n", 3},
          {"StageName,S\r\nObject,Box,1,2,3,4,5", 2}}) {
        { std::ofstream(path, std::ios::binary) << bytes; }
        // The writing stream was a temporary, closed at the end of its statement, so all the bytes
        // are in the file before it is opened here.
        std::ifstream file(path);
        const Rows got = rowsOf(readConstructTable(file));
        // This has to stop the test on a mismatch, because the next lines index the rows without a
        // check.
        ASSERT_EQ(got.size(), rows);
        EXPECT_EQ(got[0], (std::vector<std::pair<int, std::string>>{{0, "StageName"}, {0, "S"}}));
        // The last field shows whether the carriage return was dropped: had it stayed, the text
        // would be "5\r" although the value would still be 5.
        EXPECT_EQ(got[1].back(), (std::pair<int, std::string>{5, "5"}));
    }
    std::remove(path.c_str());
}

// An input is read whole up to the limit and noted as too long past it, however the bytes
// fall into lines.
TEST(ConstructReader, limited_input_reads_whole_up_to_its_limit) {
    const std::string bytes =
        "StageName,Long\n" + std::string(200000, 'x') + "\nObject,Sphere,1,2,3\n";
    // The input is 200036 bytes long. Limits of 200036 and 200037 let it through whole, 200035
    // cuts off just the last line feed, and 10 ends inside the first line.
    for (std::size_t limit : {bytes.size(), bytes.size() + 1, bytes.size() - 1, std::size_t(10)}) {
        std::istringstream source(bytes);
        // The wrapper reads through the source's own buffer, and the stream below reads through
        // the wrapper, so the three must be declared in this order to be destroyed in reverse.
        LimitedInput limited(source.rdbuf(), limit);
        std::istream in(&limited);
        const ConstructTable table = readConstructTable(in);
        // An input exactly as long as the limit does not count as exceeding it.
        EXPECT_EQ(limited.exceeded(), limit < bytes.size()) << limit;
        if (limit >= bytes.size()) {
            // The four rows are the name, the long line, the object and the empty line after the
            // last line feed. For a cut input only the flag is checked, not the rows.
            ASSERT_EQ(table.size(), 4u) << limit;
            EXPECT_EQ(table[1][0].text.size(), 200000u);
            EXPECT_EQ(table[2][4].value, 3);
        }
    }
}

}  // namespace
