// Editing a stage from the picture, in the file's bytes: which rows may be edited, numbers
// written the author's way, and every edit over real and generated stages compared with the
// file before it, byte for byte outside the fields it changed, and read back by the program's
// own reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "edit/row_edits.h"
#include "edit/stage_rows.h"
#include "stagefile/construct_table.h"

namespace {

using quenlith::edit::Edited;
using quenlith::edit::FieldSpan;
using quenlith::edit::kNoObject;
using quenlith::edit::ObjectRow;
using quenlith::edit::StageRows;

TEST(EditNumbers, are_written_with_the_authors_blanks_sign_and_padding) {
    struct Case {
        const char* text;
        std::int32_t value;
        const char* written;
    };
    const Case cases[] = {
        {"30", 31, "31"},
        {" +30", 31, " +31"},
        {"+30", -5, "-5"},
        {"+0", 0, "+0"},
        {"-30", 5, "5"},
        {"-0", 7, "7"},
        {"-7", 0, "0"},
        {"007", 12, "012"},
        {"007", 1234, "1234"},
        {"-05", -6, "-06"},
        {"30 ", 4, "4 "},
        {"\t 30\t", std::numeric_limits<std::int32_t>::min(), "\t -2147483648\t"},
        {"1", std::numeric_limits<std::int32_t>::max(), "2147483647"},
    };
    for (const Case& c : cases) {
        std::string why;
        const auto as = quenlith::edit::readNumberText(c.text, &why);
        ASSERT_TRUE(as.has_value()) << c.text << ": " << why;
        const std::string written = quenlith::edit::rewrittenNumber(c.text, *as, c.value);
        EXPECT_EQ(written, c.written) << '"' << c.text << "\" as " << c.value;
        EXPECT_EQ(constructFieldValue(written.c_str()), c.value) << written;
    }
}

TEST(EditNumbers, that_could_read_two_ways_are_not_rewritten) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "is empty"},
        {"abc", "is not a number"},
        {"+", "is not a number"},
        {"3.5", "is not a whole number"},
        {"1e3", "is not a whole number"},
        {"1x", "has text after its number"},
        {"1 2", "has text after its number"},
        {"2147483648", "is beyond the 32-bit range"},
        {"-2147483649", "is beyond the 32-bit range"},
    };
    for (const auto& [text, trouble] : cases) {
        std::string why;
        EXPECT_FALSE(quenlith::edit::readNumberText(text, &why).has_value()) << text;
        EXPECT_EQ(why, trouble) << text;
    }
    EXPECT_TRUE(quenlith::edit::readNumberText("-2147483648", nullptr).has_value());
}

TEST(EditRows, say_which_object_rows_may_be_edited_and_why_not) {
    struct Case {
        std::string line;
        std::size_t object;  // kNoObject when the construct state skips the row
        const char* whyNot;  // empty when editable
    };
    const Case cases[] = {
        {"Object,Sphere,1,2,3", 0, ""},
        {"Object,Box, -1,+2,03,4 ,5", 1, ""},
        {"Object,Sphere,1,2,3,4", 2,
         "sphere row has 6 fields, needs 5: the program ignores the rest"},
        {"Object,Sphere,1,2", kNoObject, "sphere row has 4 fields, needs 5: the program skips it"},
        {"Object,Cone,1,2", 3, "its shape is unknown: nothing is drawn"},
        {"Object,Box,1,2,3.5,1,1", 4, "box row: WIDTH field is not a whole number"},
        {"Object,Sphere,,2,3", 5, "sphere row: X field is empty"},
        {std::string("Object,Sphere,1,2,3\0,9", 23), 6,
         "the line holds a NUL byte, where the program stops reading it"},
        {"Object,Sphere,1,\r2,3", 7,
         "the line holds a carriage return without a line feed after it"},
    };
    std::string file = "//rows\nStageName,x\n";
    for (const Case& c : cases) file += c.line + "\n";
    const StageRows rows(file);
    ASSERT_EQ(rows.rows().size(), std::size(cases));
    EXPECT_EQ(rows.objects(), 8u);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ObjectRow& row = rows.rows()[i];
        EXPECT_EQ(row.line, i + 3);
        EXPECT_EQ(row.object, cases[i].object) << cases[i].line;
        EXPECT_EQ(row.whyNot, cases[i].whyNot) << cases[i].line;
        if (row.object == kNoObject) continue;
        EXPECT_EQ(rows.object(row.object), &row);
        EXPECT_EQ(rows.atLine(row.line), &row);
        const Edited moved = quenlith::edit::moveObject(rows, row.object, 50, 60);
        EXPECT_EQ(moved.done(), row.editable());
        if (!row.editable()) {
            EXPECT_NE(moved.why.find(row.whyNot), std::string::npos) << moved.why;
        }
    }
    EXPECT_EQ(rows.atLine(2), nullptr);  // the name
}

// Duplicate and delete, whose bytes are the file's own line ends.
TEST(EditRows, copies_and_deletions_keep_the_files_line_ends) {
    const std::string row = "Object,Sphere,1,2,3", copy = "Object,Sphere,11,-8,3";
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        std::string before, duplicated, deleted;
    };
    const Case cases[] = {
        {"A\n" + row + "\nB\n", "A\n" + row + "\n" + copy + "\nB\n", "A\nB\n"},
        {"A\r\n" + row + "\r\nB", "A\r\n" + row + "\r\n" + copy + "\r\nB", "A\r\nB"},
        {"A\n" + row, "A\n" + row + "\n" + copy, "A"},
        {"A\r\n" + row, "A\r\n" + row + "\r\n" + copy, "A"},
        {row, row + "\n" + copy, ""},
        {bom + row, bom + row + "\n" + copy, bom},
        {bom + row + "\r\n", bom + row + "\r\n" + copy + "\r\n", bom},
        {row + "\n" + "B", row + "\n" + copy + "\nB", "B"},
    };
    for (const Case& c : cases) {
        const StageRows rows(c.before);
        const Edited duplicated = quenlith::edit::duplicateObject(rows, 0, 10, -10);
        ASSERT_TRUE(duplicated.done()) << duplicated.why;
        EXPECT_EQ(duplicated.bytes, c.duplicated);
        EXPECT_EQ(duplicated.object, 1u);
        EXPECT_EQ(StageRows(duplicated.bytes).object(1)->line, duplicated.line);
        const Edited deleted = quenlith::edit::deleteObject(rows, 0);
        ASSERT_TRUE(deleted.done()) << deleted.why;
        EXPECT_EQ(deleted.bytes, c.deleted);
    }
}

// ----- the property: over every stage, each edit of each editable row -----

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

ConstructTable readTable(const std::string& bytes, ConstructReadNotes* notes) {
    std::istringstream in(bytes);
    return readConstructTable(in, notes);
}

// The reader's row on a line, null when the line holds none.
const ConstructRow* rowOnLine(const ConstructTable& table, const ConstructReadNotes& notes,
                              std::size_t line) {
    const auto at = std::find(notes.rowLines.begin(), notes.rowLines.end(), line);
    return at != notes.rowLines.end()
               ? &table[static_cast<std::size_t>(at - notes.rowLines.begin())]
               : nullptr;
}

std::string blanksAround(const std::string& text) {
    const std::size_t lead = text.find_first_not_of(" \t");
    const std::size_t trail = text.find_last_not_of(" \t");
    return lead == std::string::npos ? text : text.substr(0, lead) + "|" + text.substr(trail + 1);
}

std::int32_t clamped(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// `after` must be `before` with the row's fields `changed` set to `values` and nothing else:
// the bytes outside those fields' spans equal, the new fields read so by the reader, their
// blanks kept.
void expectOnlyFieldsChanged(const std::string& before, const ObjectRow& row,
                             const std::vector<std::size_t>& changed,
                             const std::vector<std::int32_t>& values, const std::string& after,
                             const std::string& what) {
    ConstructReadNotes notes;
    const ConstructTable table = readTable(after, &notes);
    const ConstructRow* read = rowOnLine(table, notes, row.line);
    ASSERT_NE(read, nullptr) << what;
    ASSERT_EQ(read->size(), row.fields.size()) << what;
    std::string expected = before;
    for (std::size_t i = changed.size(); i-- > 0;) {
        const std::size_t f = changed[i];
        EXPECT_EQ((*read)[f].value, values[i]) << what << ", field " << f;
        if (values[i] == row.fields[f].value) {
            EXPECT_EQ((*read)[f].text, row.fields[f].text) << what << ": an unchanged value stays";
            continue;
        }
        EXPECT_EQ(blanksAround((*read)[f].text), blanksAround(row.fields[f].text)) << what;
        const FieldSpan span = row.spans[f];
        expected.replace(span.offset, span.size, (*read)[f].text);
    }
    EXPECT_TRUE(expected == after) << what << ": bytes outside the fields changed";
}

struct Tally {
    std::size_t files = 0, rows = 0;
};

void checkEveryEdit(const std::string& bytes, const std::string& name, Tally& tally) {
    const StageRows rows(bytes);
    std::vector<const ObjectRow*> editable;
    for (const ObjectRow& row : rows.rows()) {
        // Each field's bytes are the reader's text, wherever the row is editable or not.
        for (std::size_t f = 0; f < row.spans.size(); ++f)
            ASSERT_EQ(bytes.compare(row.spans[f].offset, row.spans[f].size, row.fields[f].text), 0)
                << name << ":" << row.line;
        if (row.editable()) editable.push_back(&row);
    }
    if (editable.empty()) return;
    ++tally.files;
    // A few rows of a long file: the first, the last and some between.
    constexpr std::size_t kRowsAFile = 6;
    for (std::size_t k = 0; k < std::min(kRowsAFile, editable.size()); ++k) {
        const ObjectRow& row =
            *editable[editable.size() <= kRowsAFile ? k
                                                    : k * (editable.size() - 1) / (kRowsAFile - 1)];
        const std::string what = name + ":" + std::to_string(row.line);
        ++tally.rows;
        const std::int32_t x = row.fields[2].value, y = row.fields[3].value;
        // Moves: a step, across zero, and to where it is (nothing changes).
        const std::pair<std::int32_t, std::int32_t> moves[] = {
            {clamped(std::int64_t(x) + 1), clamped(std::int64_t(y) - 1)},
            {clamped(-std::int64_t(x) - 1), y},
            {x, y}};
        for (const auto& [mx, my] : moves) {
            const Edited moved = quenlith::edit::moveObject(rows, row.object, mx, my);
            ASSERT_TRUE(moved.done()) << what << ": " << moved.why;
            EXPECT_EQ(moved.changed, mx != x || my != y) << what;
            expectOnlyFieldsChanged(bytes, row, {2, 3}, {mx, my}, moved.bytes, what + " moved");
        }
        // Every size a step larger; the last a step smaller.
        std::vector<std::size_t> sizeFields;
        for (std::size_t s = 0; s < row.sizes(); ++s) sizeFields.push_back(4 + s);
        for (const auto& sizes : {quenlith::edit::grownSizes(row, 1),
                                  quenlith::edit::grownSizes(row, -1, row.sizes() - 1)}) {
            const Edited resized = quenlith::edit::resizeObject(rows, row.object, sizes);
            ASSERT_TRUE(resized.done()) << what << ": " << resized.why;
            expectOnlyFieldsChanged(bytes, row, sizeFields, sizes, resized.bytes,
                                    what + " resized");
        }
        // A copy: the row's bytes again after its line end, X and Y moved; the rest unchanged.
        const Edited copied = quenlith::edit::duplicateObject(rows, row.object, 10, -10);
        ASSERT_TRUE(copied.done()) << what << ": " << copied.why;
        const std::size_t next = row.end + row.lineEnd;
        ASSERT_GT(copied.bytes.size(), bytes.size());
        const std::size_t added = copied.bytes.size() - bytes.size();
        EXPECT_TRUE(copied.bytes.compare(0, next, bytes, 0, next) == 0) << what << " copied";
        EXPECT_TRUE(copied.bytes.compare(next + added, std::string::npos, bytes, next) == 0)
            << what << " copied";
        std::string inserted = copied.bytes.substr(next, added);
        const std::string ownEnd = bytes.substr(row.end, row.lineEnd);
        if (row.lineEnd == 0) {
            // The last line without a line end: a line end first, and none after the copy.
            ASSERT_TRUE(inserted[0] == '\n' || inserted.compare(0, 2, "\r\n") == 0) << what;
            inserted.erase(0, inserted[0] == '\n' ? 1 : 2);
        } else {
            ASSERT_GE(inserted.size(), ownEnd.size());
            EXPECT_EQ(inserted.substr(inserted.size() - ownEnd.size()), ownEnd) << what;
            inserted.erase(inserted.size() - ownEnd.size());
        }
        // The copy's own bytes, as a file of the row alone, against the row's.
        const StageRows rowAlone(bytes.substr(row.begin, row.end - row.begin));
        ASSERT_EQ(rowAlone.rows().size(), 1u);
        expectOnlyFieldsChanged(bytes.substr(row.begin, row.end - row.begin), rowAlone.rows()[0],
                                {2, 3},
                                {clamped(std::int64_t(x) + 10), clamped(std::int64_t(y) - 10)},
                                inserted, what + " copy");
        // And in the whole file, on the line after the row's, as the program reads it.
        ConstructReadNotes copiedNotes;
        const ConstructTable copiedTable = readTable(copied.bytes, &copiedNotes);
        const ConstructRow* copyRead = rowOnLine(copiedTable, copiedNotes, row.line + 1);
        ASSERT_NE(copyRead, nullptr) << what;
        EXPECT_EQ((*copyRead)[2].value, clamped(std::int64_t(x) + 10)) << what;
        EXPECT_EQ((*copyRead)[3].value, clamped(std::int64_t(y) - 10)) << what;
        EXPECT_EQ(copied.line, row.line + 1);
        EXPECT_EQ(StageRows(copied.bytes).objects(), rows.objects() + 1) << what;
        // A deletion: the row's line gone, every other byte kept, one object fewer.
        const Edited deleted = quenlith::edit::deleteObject(rows, row.object);
        ASSERT_TRUE(deleted.done()) << what << ": " << deleted.why;
        std::size_t from = row.begin, to = next;
        if (row.lineEnd == 0 && from >= 2 && bytes.compare(from - 2, 2, "\r\n") == 0)
            from -= 2;
        else if (row.lineEnd == 0 && from >= 1 && bytes[from - 1] == '\n')
            from -= 1;
        EXPECT_TRUE(deleted.bytes == bytes.substr(0, from) + bytes.substr(to))
            << what << " deleted";
        EXPECT_EQ(StageRows(deleted.bytes).objects(), rows.objects() - 1) << what;
    }
}

// Stages an author could write, in both encodings and both line ends, with and without a
// final line end: comments, blank lines, names, and rows of every way of writing numbers.
std::vector<std::pair<std::string, std::string>> generatedStages() {
    const std::vector<std::string> lines = {
        "//generated stage",
        "",
        "Object,Sphere,0,40,25",
        "// a comment, with commas, Object,Sphere,1,1,1",
        "Object,Box,-120,-40,40,40,40",
        "Object,Box, +30,-0,007,+8 ,9\t",
        "Object,Sphere,2147483647,-2147483648,1",
        "Object,Cone,1,2",
        "Object,Sphere,1,2,3,4",
        "Objcet,Sphere,1,2,3",
        "",
        "Object,Sphere,5,5,-3",
    };
    const std::pair<const char*, std::string> encodings[] = {
        {"sjis", "StageName,\x91\xe6\x93\xf1\x96\xca"},
        {"utf8", "\xEF\xBB\xBFStageName,\xE7\xAC\xAC\xE4\xBA\x8C\xE9\x9D\xA2"}};
    std::vector<std::pair<std::string, std::string>> stages;
    for (const auto& [encoding, name] : encodings)
        for (const char* end : {"\n", "\r\n"})
            for (const bool finalEnd : {true, false}) {
                std::string bytes = name;
                for (const std::string& line : lines) bytes += end + line;
                // The last row last, with or without its line end.
                bytes += std::string(end) + "Object,Box,1,2,3,4,5";
                if (finalEnd) bytes += end;
                stages.push_back({std::string(encoding) + (end[0] == '\r' ? "-crlf" : "-lf") +
                                      (finalEnd ? "" : "-unended"),
                                  bytes});
            }
    return stages;
}

TEST(EditBytes, every_edit_keeps_every_byte_outside_its_fields_in_generated_stages) {
    Tally tally;
    for (const auto& [name, bytes] : generatedStages()) checkEveryEdit(bytes, name, tally);
    EXPECT_EQ(tally.files, 8u);
    EXPECT_EQ(tally.rows, 8u * 6u);
}

TEST(EditBytes, every_edit_keeps_every_byte_outside_its_fields_in_the_samples_and_corpora) {
    namespace fs = std::filesystem;
    const fs::path source = QUENLITH_SOURCE_DIR;
    Tally tally;
    for (const char* sample : {"data/stage02.dat", "data/stage02-sjis.dat"})
        checkEveryEdit(fileBytes(source / sample), sample, tally);
    EXPECT_EQ(tally.files, 2u);
    for (const fs::directory_entry& dir : fs::directory_iterator(source / "tests/fuzz")) {
        if (!dir.is_directory()) continue;
        for (const fs::directory_entry& file : fs::directory_iterator(dir.path()))
            checkEveryEdit(fileBytes(file.path()), file.path().lexically_relative(source).string(),
                           tally);
    }
    // The corpora hold hundreds of stages with rows to edit.
    EXPECT_GT(tally.files, 300u);
    std::cout << tally.files << " files, " << tally.rows << " rows edited\n";
}

}  // namespace
