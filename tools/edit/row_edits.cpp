/*
 * Computes what the whole file would hold after one edit of an object row, touching neither the
 * disk nor the StageRows it reads. Moving and resizing become a list of new field values, which
 * withValues hands to rewritten to splice in between bytes copied as they stand. Duplicating runs
 * rewritten over the row alone and inserts the result; deleting cuts the row's range out. Where
 * editableRow finds no row to edit, its reason travels back in the Edited.
 */
#include "edit/row_edits.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

namespace quenlith::edit {
namespace {

constexpr std::size_t kX = 2, kY = 3;

typedef std::vector<std::pair<std::size_t, std::int32_t>> FieldValues;  // field, new value

// The sum must be made in 64 bits before it comes here: 2147483647 + 10 arrives as 2147483657 and
// leaves as 2147483647, where a 32-bit addition would overflow.
std::int32_t saturated(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The editable row of `object`, or null with `edited.why` said.
const ObjectRow* editableRow(const StageRows& rows, std::size_t object, Edited& edited) {
    const ObjectRow* row = rows.object(object);
    if (row == nullptr)
        edited.why = "there is no object " + std::to_string(object);
    else if (!row->editable())
        edited.why = "line " + std::to_string(row->line) + " cannot be edited: " + row->whyNot;
    return row != nullptr && row->editable() ? row : nullptr;
}

// The file's bytes from `from` to `to` with the row's fields given new values; a field whose
// value stays is not touched. `values` in field order.
std::string rewritten(const std::string& bytes, std::size_t from, std::size_t to,
                      const ObjectRow& row, const FieldValues& values) {
    std::string out;
    out.reserve(to - from + 16);
    std::size_t at = from;
    // `at` is the first byte not yet copied and only moves forward, so a field out of order would
    // make the unsigned `span.offset - at` wrap round. When an X of "10" at offset 109 becomes
    // 150, the bytes before 109 are copied, "150" follows, and `at` goes on from 111.
    for (const auto& [field, value] : values) {
        // Even an equal value could change the text: "-0" rewritten as 0 would lose its minus.
        if (row.fields[field].value == value) continue;
        const FieldSpan span = row.spans[field];
        const std::string_view text(bytes.data() + span.offset, span.size);
        // An editable row's number fields all read (StageRows checked them).
        const std::optional<NumberText> as = readNumberText(text, nullptr);
        out.append(bytes, at, span.offset - at);
        out += rewrittenNumber(text, *as, value);
        at = span.end();
    }
    out.append(bytes, at, to - at);
    return out;
}

Edited withValues(const StageRows& rows, std::size_t object, const FieldValues& values) {
    Edited edited;
    const ObjectRow* row = editableRow(rows, object, edited);
    if (row == nullptr) return edited;
    edited.bytes = rewritten(rows.bytes(), 0, rows.bytes().size(), *row, values);
    edited.changed = edited.bytes != rows.bytes();
    edited.line = row->line;
    edited.object = object;
    return edited;
}

}  // namespace

Edited moveObject(const StageRows& rows, std::size_t object, std::int32_t x, std::int32_t y) {
    return withValues(rows, object, {{kX, x}, {kY, y}});
}

Edited resizeObject(const StageRows& rows, std::size_t object,
                    const std::vector<std::int32_t>& sizes) {
    const ObjectRow* row = rows.object(object);
    // The count is checked only for an editable row, whose `shape` is known not to be null; for a
    // missing or locked row withValues gives the reason.
    if (row != nullptr && row->editable() && sizes.size() != row->sizes()) {
        Edited edited;
        edited.why = std::string("a ") + row->shape->noun + " has " + std::to_string(row->sizes()) +
                     " sizes, not " + std::to_string(sizes.size());
        return edited;
    }
    FieldValues values;
    for (std::size_t s = 0; s < sizes.size(); ++s)
        values.push_back({kObjectSizesFrom + s, sizes[s]});
    return withValues(rows, object, values);
}

std::vector<std::int32_t> grownSizes(const ObjectRow& row, std::int32_t delta, std::size_t which) {
    std::vector<std::int32_t> sizes;
    for (std::size_t s = 0; s < row.sizes(); ++s) {
        const std::int32_t size = row.fields[kObjectSizesFrom + s].value;
        std::int32_t grown = size;
        if (which == kEverySize || which == s) {
            grown = saturated(std::int64_t(size) + delta);
            // Size 3 with delta -5 gives -2 and is lifted to 1; size -4 gives -9 and is held at
            // -4, so shrinking never makes a size larger.
            if (delta < 0) grown = std::max(grown, std::min<std::int32_t>(size, 1));
        }
        sizes.push_back(grown);
    }
    return sizes;
}

Edited duplicateObject(const StageRows& rows, std::size_t object, std::int32_t dx,
                       std::int32_t dy) {
    Edited edited;
    const ObjectRow* row = editableRow(rows, object, edited);
    if (row == nullptr) return edited;
    const std::string& bytes = rows.bytes();
    const FieldValues moved = {{kX, saturated(std::int64_t(row->fields[kX].value) + dx)},
                               {kY, saturated(std::int64_t(row->fields[kY].value) + dy)}};
    const std::string copy = rewritten(bytes, row->begin, row->end, *row, moved);
    std::string lineEnd = bytes.substr(row->end, row->lineEnd);
    std::size_t at = row->end + row->lineEnd;
    std::string inserted = copy + lineEnd;
    if (row->lineEnd == 0) {
        // The last line, without a line end: the copy goes after one, and ends without one.
        const std::string_view before(bytes.data(), row->begin);
        // In a file "a\r\nb" the copy of b goes in as "\r\nb"; a row on the first line has no line
        // end before it and gets "\n".
        lineEnd = before.size() >= 2 && before.substr(before.size() - 2) == "\r\n" ? "\r\n" : "\n";
        inserted = lineEnd + copy;
    }
    edited.bytes.reserve(bytes.size() + inserted.size());
    edited.bytes.append(bytes, 0, at).append(inserted).append(bytes, at, std::string::npos);
    edited.changed = true;
    edited.line = row->line + 1;
    // The copy has the same shape and number of fields, so the reader counts it right after its
    // original, and later objects move up by one.
    edited.object = object + 1;
    return edited;
}

Edited deleteObject(const StageRows& rows, std::size_t object) {
    Edited edited;
    const ObjectRow* row = editableRow(rows, object, edited);
    if (row == nullptr) return edited;
    const std::string& bytes = rows.bytes();
    std::size_t from = row->begin;
    if (row->lineEnd == 0) {
        // Take the line end before it: the file goes on ending without one.
        if (from >= 1 && bytes[from - 1] == '\n') --from;
        // The carriage return goes only together with its line feed, hence the test that `from`
        // has already moved: "a\r\nb" without b leaves "a".
        if (from >= 1 && bytes[from - 1] == '\r' && from < row->begin) --from;
    }
    edited.bytes.reserve(bytes.size());
    edited.bytes.append(bytes, 0, from).append(bytes, row->end + row->lineEnd, std::string::npos);
    edited.changed = true;
    edited.line = row->line;
    return edited;
}

}  // namespace quenlith::edit
