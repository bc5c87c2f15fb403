// A construct file as a table: one row per line that is not a comment ("/" first), each
// field as its text and as an integer read like atoi (saturating at the 32-bit limits).
// Bytes pass through untouched, so Shift-JIS and UTF-8 text alike survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <new>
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
    bool byteOrderMark = false;  // the file began with a UTF-8 one (skipped)
    bool encodingNamed = false;  // no mark, and its first line named its encoding (narrow_source.h)
    // The line each row came from. Within the budget a table has fewer rows than 2^32, and
    // a file fewer lines: past that the reader stops as past the budget.
    std::vector<std::uint32_t> rowLines;
    std::vector<Place> nulBytes;     // the first in each line: the row ends there
    std::vector<Place> loneReturns;  // carriage returns kept in the row's text
    std::size_t lines = 0;           // how many lines the file has
    std::size_t filledLines = 0;     // ... of them not empty
    std::vector<Place> longLines;    // lines over kLongLine bytes, their lengths as `column`
};

// Past this a line is read whole all the same, but was most likely not meant.
constexpr std::size_t kLongLine = 64 * 1024;

// A file's bytes, held in one block that grows as they are read. A large block grows in place
// or by moving its pages (realloc), so the bytes are never held twice on the way.
class ConstructText {
public:
    ConstructText() = default;
    ~ConstructText();
    ConstructText(const ConstructText&) = delete;
    ConstructText& operator=(const ConstructText&) = delete;

    // Room for at least `bytes` more at the end, to be filled and then counted with `grew`;
    // null when memory runs out.
    char* room(std::size_t bytes);
    void grew(std::size_t bytes) { size_ += bytes; }
    std::size_t spare() const { return capacity_ - size_; }  // room without growing
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Reads the stream to its end; false on a read error (bad, or fail before the end).
    bool readAll(std::istream& in);

private:
    char* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// Thrown when a table would hold more memory than the reader's budget allows.
class ConstructTableOverBudget : public std::bad_alloc {
public:
    explicit ConstructTableOverBudget(std::size_t budget) : budget_(budget) {}
    std::size_t budget() const { return budget_; }
    const char* what() const noexcept override { return "construct table over budget"; }

private:
    std::size_t budget_;
};

// The most memory a table may hold while it is read: the smallest of 2 GB, half the
// machine's memory, half the address space the process may take and half what its cgroups
// leave it now (cgroup_memory.h), asked again at each call.
std::size_t constructTableBudget();

// Reads from the stream's position to its end. A final line feed adds a row for an empty
// line. Lines and fields of any length are kept whole. An empty line's row holds no field
// (it reads as one empty field would: a row without a kind), so it costs no heap block.
// A read error leaves the table empty: nothing is built of a file that was not read whole
// (the caller sees the error in the stream's bad or fail state). A UTF-8 byte-order mark at
// the very start is no part of the first line, and says the file's text is UTF-8;
// without one, all the file's bytes, comments too, say how its text reads (narrow_source.h).
// The memory the table holds (rows, fields, their text) and the notes asked for are counted
// as they are built; past `budget` the reader stops with ConstructTableOverBudget, before the block
// that would cross it is taken.
ConstructTable readConstructTable(std::istream& in, ConstructReadNotes* notes = nullptr,
                                  std::size_t budget = constructTableBudget());
ConstructTable readConstructTable(const ConstructText& text, ConstructReadNotes* notes = nullptr,
                                  std::size_t budget = constructTableBudget());

// Splits one line (without its line end) at every comma: n commas give n + 1 fields.
ConstructRow splitConstructLine(const char* line);

// atoi's reading of a field: leading white space, one optional sign, decimal digits;
// saturates instead of overflowing.
std::int32_t constructFieldValue(const char* text);
