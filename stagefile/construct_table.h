// A construct file as a table: one row per line that is not a comment ("/" first), each
// field as its text and as an integer read like atoi (saturating at the 32-bit limits).
// Bytes pass through untouched, so Shift-JIS and UTF-8 text alike survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

struct ConstructField {
    std::int32_t value;
    std::string text;
};

typedef std::vector<ConstructField> ConstructRow;
typedef std::vector<ConstructRow> ConstructTable;

// What the reader saw beside the rows, for a tool that explains a file to its author.
struct ConstructReadNotes {
    struct Place {
        std::size_t line, column;  // both from 1; the column counts bytes
    };
    bool byteOrderMark = false;         // the file began with a UTF-8 one (skipped)
    std::vector<std::size_t> rowLines;  // the line each row came from
    std::vector<Place> nulBytes;        // the first in each line: the row ends there
    std::vector<Place> loneReturns;     // carriage returns kept in the row's text
    std::vector<Place> lineLengths;     // every line's length in bytes, as `column`
};

// Reads from the stream's position to its end. A final line feed adds a row of one empty
// field. Lines and fields of any length are kept whole. A read error ends the table where
// it happened (the caller sees it in the stream's bad or fail state). A UTF-8 byte-order
// mark at the very start is no part of the first line, and says the file's text is UTF-8;
// without one, all the file's bytes, comments too, say how its text reads (narrow_source.h).
ConstructTable readConstructTable(std::istream& in, ConstructReadNotes* notes = nullptr);

// Splits one line (without its line end) at every comma: n commas give n + 1 fields.
ConstructRow splitConstructLine(const char* line);

// atoi's reading of a field: leading white space, one optional sign, decimal digits;
// saturates instead of overflowing.
std::int32_t constructFieldValue(const char* text);
