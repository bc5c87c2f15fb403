/*
 * Finds where each object row and its fields lie in the file's bytes and decides which rows may be
 * rewritten. The constructor has the program's reader split a copy of the bytes, then rebuilds the
 * offsets by adding up field lengths from each line's start. whyNotEditable and a last check of
 * the line end mark the rows to leave alone. readNumberText and rewrittenNumber settle which
 * number texts can be replaced, and how.
 */
#include "edit/stage_rows.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace quenlith::edit {
namespace {

// The blanks atoi skips before a number. A line feed never reaches a field; a carriage return
// only on a line the editor leaves alone (see whyNotEditable).
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* nounOf(const ObjectShape* shape) {
    return shape != nullptr ? shape->noun : "object row";
}

bool onLine(const std::vector<ConstructReadNotes::Place>& places, std::size_t line) {
    return std::any_of(places.begin(), places.end(),
                       [line](const ConstructReadNotes::Place& p) { return p.line == line; });
}

// Why the row may not be rewritten faithfully, in the words of a hover; empty when it may.
std::string whyNotEditable(const ObjectRow& row, const ConstructReadNotes& notes) {
    if (onLine(notes.nulBytes, row.line))
        return "the line holds a NUL byte, where the program stops reading it";
    if (onLine(notes.loneReturns, row.line))
        return "the line holds a carriage return without a line feed after it";
    const std::size_t needed = objectFieldsNeeded(row.shape);
    const std::string has =
        std::to_string(row.fields.size()) + " fields, needs " + std::to_string(needed);
    if (row.object == kNoObject)
        return std::string(nounOf(row.shape)) + " has " + has + ": the program skips it";
    if (row.shape == nullptr) return "its shape is unknown: nothing is drawn";
    if (row.fields.size() > needed)
        return std::string(nounOf(row.shape)) + " has " + has + ": the program ignores the rest";
    // The checks above leave exactly `needed` fields and a known shape, so both lookups by `f`
    // hold; fields 0 and 1 are not read as numbers.
    for (std::size_t f = 2; f < needed; ++f) {
        std::string why;
        if (!readNumberText(row.fields[f].text, &why))
            return std::string(nounOf(row.shape)) + ": " + row.shape->fields[f] + " field " + why;
    }
    return "";
}

}  // namespace

std::optional<NumberText> readNumberText(std::string_view text, std::string* why) {
    NumberText n;
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    n.lead = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) n.sign = text[i++];
    const std::size_t digitsAt = i;
    std::int64_t magnitude = 0;
    // Held at 2^40, the value can neither overflow 64 bits, however many digits follow, nor fall
    // back into the 32-bit range.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        magnitude = std::min<std::int64_t>(magnitude * 10 + (text[i] - '0'), std::int64_t(1) << 40);
    n.digits = i - digitsAt;
    const std::size_t digitsEnd = i;
    while (i < text.size() && isBlank(text[i])) ++i;
    n.trail = i - digitsEnd;
    n.zeroPadded = n.digits > 1 && text[digitsAt] == '0';
    const char* trouble = nullptr;
    // Past the first two tests there are digits, and when text is left over the byte at digitsEnd
    // exists: "1.5" is not whole, "5 x" has text after its number. The range is uneven: 2147483648
    // passes only with a minus.
    if (text.empty())
        trouble = "is empty";
    else if (n.digits == 0)
        trouble = "is not a number";
    else if (i < text.size())
        trouble = text[digitsEnd] == '.' || text[digitsEnd] == 'e' || text[digitsEnd] == 'E'
                      ? "is not a whole number"
                      : "has text after its number";
    else if (magnitude > (n.sign == '-' ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1))
        trouble = "is beyond the 32-bit range";
    if (trouble == nullptr) return n;
    if (why != nullptr) *why = trouble;
    return std::nullopt;
}

std::string rewrittenNumber(std::string_view text, const NumberText& as, std::int32_t value) {
    const std::int64_t wide = value;
    std::string digits = std::to_string(wide < 0 ? -wide : wide);
    // " +007 " made 12 gives " +012 ", and made 1234 gives " +1234 "; made -5 it gives " -005 ",
    // since the sign is not counted among the digits.
    if (as.zeroPadded && digits.size() < as.digits)
        digits.insert(0, as.digits - digits.size(), '0');
    std::string out(text.substr(0, as.lead));
    if (value < 0)
        out += '-';
    else if (as.sign == '+')
        out += '+';
    out += digits;
    out += text.substr(text.size() - as.trail);
    return out;
}

std::size_t ObjectRow::sizes() const {
    return shape != nullptr ? shape->fieldsNeeded - kObjectSizesFrom : 0;
}

StageRows::StageRows(std::string bytes) : bytes_(std::move(bytes)) {
    ConstructText text;
    if (!bytes_.empty()) {
        char* to = text.room(bytes_.size());
        if (to == nullptr) throw std::bad_alloc();
        std::memcpy(to, bytes_.data(), bytes_.size());
        text.grew(bytes_.size());
    }
    ConstructTable table;
    ConstructReadNotes notes;
    try {
        table = readConstructTable(text, &notes);
    } catch (const ConstructTableOverBudget&) {
        unreadable_ = "the file is too large for the reader's memory";
        return;
    }
    // Where each line begins: n line feeds make n + 1 lines, as the reader counts them.
    const std::size_t first = notes.byteOrderMark ? 3 : 0;
    // "a\nb\n" gives 0, 2 and 4. A byte order mark's three bytes belong to no row, so with one the
    // first line starts after them.
    std::vector<std::size_t> lineStarts{first};
    for (std::size_t p = first; (p = bytes_.find('\n', p)) != std::string::npos; ++p)
        lineStarts.push_back(p + 1);
    std::size_t objects = 0;
    for (std::size_t r = 0; r < table.size(); ++r) {
        if (table[r].empty() || table[r][0].text != "Object") continue;
        ObjectRow row;
        row.line = notes.rowLines[r];
        row.fields = std::move(table[r]);
        const ConstructRow& fields = row.fields;
        row.shape = objectShapeOf(fields);
        // A row too short gets no number, so later objects keep the index the stage gives them; an
        // unknown shape with enough fields still takes one, though it cannot be edited.
        if (fields.size() >= kObjectFieldsForShape &&
            fields.size() >= objectFieldsNeeded(row.shape))
            row.object = objects++;
        row.begin = lineStarts[row.line - 1];
        // One separator byte is counted after each field: fields of 6 and 2 bytes from offset 100
        // get spans at 100 and 107, `at` stops at 110, and the row ends at 109.
        std::size_t at = row.begin;
        for (const ConstructField& field : fields) {
            row.spans.push_back({at, field.text.size()});
            at += field.text.size() + 1;
        }
        row.end = at - 1;
        // Up to the next line's first byte; on a line the editor may rewrite, that is "\n",
        // "\r\n" or, on the last line, nothing.
        const std::size_t next =
            row.line < lineStarts.size() ? lineStarts[row.line] : bytes_.size();
        row.lineEnd = next - row.end;
        row.whyNot = whyNotEditable(row, notes);
        const std::string_view lineEnd(bytes_.data() + row.end, row.lineEnd);
        // Cross-checks the offsets above: if the bytes left before the next line are not a plain
        // line end, the field lengths did not account for the whole line. A reason found earlier
        // is kept.
        if (row.editable() && lineEnd != "\n" && lineEnd != "\r\n" && !lineEnd.empty())
            row.whyNot = "the line holds more than the row";
        rows_.push_back(std::move(row));
    }
    // The rows were numbered in this same order, so a row's place in objects_ equals its `object`.
    for (std::size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r].object != kNoObject) objects_.push_back(r);
}

const ObjectRow* StageRows::object(std::size_t index) const {
    return index < objects_.size() ? &rows_[objects_[index]] : nullptr;
}

const ObjectRow* StageRows::atLine(std::size_t line) const {
    const auto it =
        std::lower_bound(rows_.begin(), rows_.end(), line,
                         [](const ObjectRow& row, std::size_t l) { return row.line < l; });
    return it != rows_.end() && it->line == line ? &*it : nullptr;
}

}  // namespace quenlith::edit
