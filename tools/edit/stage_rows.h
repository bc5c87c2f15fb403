// Where each object row of a stage file lies in the file's bytes, field by field, and whether
// the editor may rewrite it. The rows are the program's reader's (readConstructTable): every
// field's bytes are the text the reader split, at the offsets that text takes in the line, so
// an edit can replace a field's bytes and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stage/states/construct_rules.h"
#include "stagefile/construct_table.h"

namespace quenlith::edit {

constexpr std::size_t kNoObject = static_cast<std::size_t>(-1);

// A field's bytes in the file.
struct FieldSpan {
    std::size_t offset, size;
    std::size_t end() const { return offset + size; }
};

// A number field as the editor reads it, so that it can be written again the author's way:
// blanks, one optional sign, decimal digits, blanks. The blanks are kept byte for byte.
struct NumberText {
    std::size_t lead = 0;     // blanks before the sign (atoi skips them)
    char sign = 0;            // '+', '-' or 0
    std::size_t digits = 0;   // at least one
    std::size_t trail = 0;    // blanks after the digits
    bool zeroPadded = false;  // more than one digit, the first a 0 ("007")
};

// The field's text as a number the editor can write again; nothing when the program and the
// author could read it differently (empty, no digits, text or a fraction after the digits,
// beyond the 32-bit range), and then `why` says so ("is not a whole number").
std::optional<NumberText> readNumberText(std::string_view text, std::string* why);

// The field's text with its number made `value`: its blanks as they were; a '-' for a
// negative value, else the '+' the author wrote, if any; the digits at least as many as
// before when the author padded them with zeros.
std::string rewrittenNumber(std::string_view text, const NumberText& as, std::int32_t value);

// One row whose kind is "Object", as the reader split it and as it lies in the file.
struct ObjectRow {
    std::size_t line = 0;                // from 1
    std::size_t object = kNoObject;      // its index among the stage's objects, kNoObject when
                                         // the construct state skips it
    const ObjectShape* shape = nullptr;  // null for an unknown shape
    ConstructRow fields;                 // as the reader gave them
    std::vector<FieldSpan> spans;        // each field's bytes
    std::size_t begin = 0, end = 0;      // the row's bytes, without its line end
    std::size_t lineEnd = 0;             // the line end after it: 2 (CR LF), 1 (LF), 0 (none)
    std::string whyNot;                  // why it may not be edited; empty when it may
    bool editable() const { return whyNot.empty(); }
    // The number of sizes its shape has (1 for a sphere, 3 for a box; 0 for no shape).
    std::size_t sizes() const;
};

// A stage file's bytes and its object rows, read once with the program's reader (which also
// decides, as for the program, how the file's names read: narrow_source.h).
class StageRows {
public:
    explicit StageRows(std::string bytes);

    const std::string& bytes() const { return bytes_; }
    // Every object row, in the file's order.
    const std::vector<ObjectRow>& rows() const { return rows_; }
    // How many objects the stage makes; the row of object `index` (as the stage and the
    // picker number them), null past the last.
    std::size_t objects() const { return objects_.size(); }
    const ObjectRow* object(std::size_t index) const;
    // The object row on a line, null when the line holds none.
    const ObjectRow* atLine(std::size_t line) const;
    // Why no row could be read (the reader's memory budget), else empty.
    const std::string& unreadable() const { return unreadable_; }

private:
    std::string bytes_;
    std::vector<ObjectRow> rows_;
    std::vector<std::size_t> objects_;  // each object's index in rows_
    std::string unreadable_;
};

}  // namespace quenlith::edit
