// A construct file as a table: one row per line that is not a comment ("/" first), each
// field as its text and as an integer read like atoi (saturating at the 32-bit limits).
// Bytes pass through untouched, so Shift-JIS and UTF-8 text alike survive.
#pragma once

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

// Reads from the stream's position to its end. A final line feed adds a row of one empty
// field. Lines and fields of any length are kept whole. A read error ends the table where
// it happened (the caller sees it in the stream's bad or fail state).
ConstructTable readConstructTable(std::istream& in);

// Splits one line (without its line end) at every comma: n commas give n + 1 fields.
ConstructRow splitConstructLine(const char* line);

// atoi's reading of a field: leading white space, one optional sign, decimal digits;
// saturates instead of overflowing.
std::int32_t constructFieldValue(const char* text);
