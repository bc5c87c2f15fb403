#include "stagefile/construct_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "stagefile/cgroup_memory.h"

#ifndef _WIN32
#include <narrow_source.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Windows reads all narrow text as code page 932: there is nothing to decide.
struct EncodingSurvey {
    void add(const char*, std::size_t) {}
    void decide(bool) {}
    bool named() const { return false; }
};
#else
// The names are drawn by the platform's text decoding, which takes the file's word: its
// byte-order mark, else a first line naming the encoding, else what all its bytes, comments
// too, say together.
struct EncodingSurvey {
    quenlith::text::NarrowSourceSurvey survey;
    void add(const char* line, std::size_t length) { survey.add(line, length); }
    void decide(bool utf8) {
        quenlith::text::setNarrowSource(utf8 ? quenlith::text::NarrowSource::Utf8
                                             : survey.source());
    }
    bool named() const { return survey.declared() != quenlith::text::NarrowSource::Unsaid; }
};
#endif

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A running count of the memory a table holds, checked before each block is taken.
class Budget {
public:
    explicit Budget(std::size_t limit) : limit_(limit) {}
    // A heap block of `bytes` as the allocator hands it out: a header, 16-byte granules.
    void takeBlock(std::size_t bytes) {
        if (bytes > limit_ - used_) throw ConstructTableOverBudget(limit_);
        const std::size_t block = (bytes + 8 + 15) / 16 * 16;
        if (block > limit_ - used_) throw ConstructTableOverBudget(limit_);
        used_ += block;
    }

private:
    std::size_t limit_, used_ = 0;
};

const std::size_t kInlineText = std::string().capacity();

ConstructField makeField(std::string text) {
    ConstructField field;
    field.value = constructFieldValue(text.c_str());
    field.text = std::move(text);
    return field;
}

// A place noted, the block its list grows into counted as the rows' blocks are.
void keep(std::vector<ConstructReadNotes::Place>& places, ConstructReadNotes::Place place,
          Budget& budget) {
    if (places.size() == places.capacity()) {
        const std::size_t grown = std::max<std::size_t>(4, places.capacity() * 2);
        budget.takeBlock(grown * sizeof(place));
        places.reserve(grown);
    }
    places.push_back(place);
}

// `skipped`: bytes of the file's line before `line` (a byte-order mark), so that columns and
// lengths count the file's bytes.
void note(ConstructReadNotes& notes, std::size_t number, std::string_view line, std::size_t skipped,
          Budget& budget) {
    ++notes.lines;
    notes.filledLines += skipped + line.size() > 0;
    if (skipped + line.size() > kLongLine)
        keep(notes.longLines, {number, skipped + line.size()}, budget);
    const std::size_t nul = line.find('\0');
    if (nul != std::string_view::npos) keep(notes.nulBytes, {number, skipped + nul + 1}, budget);
    // Only what the row keeps: past a NUL byte nothing is.
    for (std::size_t i = 0; i < std::min(nul, line.size()); ++i)
        if (line[i] == '\r') keep(notes.loneReturns, {number, skipped + i + 1}, budget);
}

}  // namespace

std::size_t constructTableBudget() {
    // The machine's memory and the process's address space stay as they were at start: asked
    // once.
    static const std::size_t fixed = [] {
        std::size_t most = std::size_t(2) << 30;
#ifndef _WIN32
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && pageSize > 0)
            most = std::min<std::size_t>(most, std::size_t(pages) / 2 * std::size_t(pageSize));
        struct rlimit space;
        if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY)
            most = std::min<std::size_t>(most, space.rlim_cur / 2);
#endif
        return most;
    }();
#ifndef _WIN32
    // What a cgroup leaves moves with what the process and its group hold, and its limit may
    // be lowered while a long-lived tool (the preview) runs: asked at each read, a few small
    // files. It is halved as the address space is: the file's bytes, the meshes and the
    // frames need the rest.
    return std::min(fixed, quenlith::stagefile::cgroupMemoryRoom() / 2);
#else
    return fixed;
#endif
}

std::int32_t constructFieldValue(const char* text) {
    const char* p = text;
    while (isCSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulate towards the sign's limit so that INT32_MIN itself is reachable.
    const std::int64_t limit =
        negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                 : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit) magnitude = limit;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

namespace {

ConstructRow splitLine(const char* line, std::size_t length, Budget* budget) {
    ConstructRow row;
    // Exactly as many fields as the line holds: a row grown by doubling kept up to half as
    // much again unused, which for a long line of commas was most of the reader's memory.
    const std::size_t fields = static_cast<std::size_t>(std::count(line, line + length, ',')) + 1;
    if (budget != nullptr) budget->takeBlock(fields * sizeof(ConstructField));
    row.reserve(fields);
    std::size_t fieldStart = 0;
    for (std::size_t i = 0; i <= length; ++i) {
        if (i < length && line[i] != ',') continue;
        const std::size_t size = i - fieldStart;
        if (budget != nullptr && size > kInlineText) budget->takeBlock(size + 1);
        row.push_back(makeField(std::string(line + fieldStart, size)));
        fieldStart = i + 1;
    }
    return row;
}

}  // namespace

ConstructRow splitConstructLine(const char* line) {
    return splitLine(line, std::strlen(line), nullptr);
}

ConstructText::~ConstructText() {
    std::free(data_);
}

char* ConstructText::room(std::size_t bytes) {
    if (capacity_ - size_ < bytes) {
        if (bytes > std::numeric_limits<std::size_t>::max() / 2 - size_) return nullptr;
        const std::size_t capacity = std::max(size_ + bytes, capacity_ * 2);
        void* grown = std::realloc(data_, capacity);
        if (grown == nullptr) return nullptr;
        data_ = static_cast<char*>(grown);
        capacity_ = capacity;
    }
    return data_ + size_;
}

bool ConstructText::readAll(std::istream& in) {
    // A string's stream, or a regular file's, knows what is left: one block of that size.
    const std::streamsize left = in.good() ? in.rdbuf()->in_avail() : 0;
    if (left > 0) {
        char* to = room(static_cast<std::size_t>(left));
        if (to == nullptr) throw std::bad_alloc();
        in.read(to, left);
        grew(static_cast<std::size_t>(in.gcount()));
        if (in.good()) in.peek();  // at the end, this sets only the end-of-file state
    }
    // Small steps first: most stage files are a few kilobytes.
    for (std::size_t step = 4096; in.good(); step = std::min(step * 2, std::size_t(1) << 20)) {
        char* to = room(step);
        if (to == nullptr) throw std::bad_alloc();
        in.read(to, static_cast<std::streamsize>(step));
        grew(static_cast<std::size_t>(in.gcount()));
    }
    return !(in.bad() || (in.fail() && !in.eof()));
}

ConstructTable readConstructTable(std::istream& in, ConstructReadNotes* notes, std::size_t budget) {
    ConstructText text;
    if (!text.readAll(in)) return ConstructTable();
    return readConstructTable(text, notes, budget);
}

ConstructTable readConstructTable(const ConstructText& text, ConstructReadNotes* notes,
                                  std::size_t budget) {
    const char* begin = text.data();
    const char* const end = begin + text.size();
    // Editors that write one put it before the first line; left there it would join the
    // first row's kind and that row would silently mean nothing.
    const bool utf8 = text.size() >= 3 && std::memcmp(begin, "\xEF\xBB\xBF", 3) == 0;
    if (utf8) begin += 3;
    // n line feeds make n + 1 lines; `each` is given each line without its line feed, and
    // whether one followed.
    const auto eachLine = [begin, end](auto&& each) {
        for (const char* p = begin;;) {
            const char* feed = static_cast<const char*>(
                p == end ? nullptr : std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            each(p, static_cast<std::size_t>((feed != nullptr ? feed : end) - p), feed != nullptr);
            if (feed == nullptr) return;
            p = feed + 1;
        }
    };
    // The table is counted first and made exactly that long: grown by doubling, it held up
    // to twice its rows, and three times while it moved.
    std::size_t rows = 0;
    eachLine([&rows](const char* line, std::size_t length, bool) {
        if (length == 0 || line[0] != '/') ++rows;
    });
    Budget counted(budget);
    counted.takeBlock(rows * sizeof(ConstructRow));
    ConstructTable table;
    table.reserve(rows);
    if (notes != nullptr) {
        counted.takeBlock(rows * sizeof(std::uint32_t));
        notes->rowLines.reserve(rows);
    }
    EncodingSurvey encoding;
    std::size_t number = 0;
    eachLine([&](const char* line, std::size_t length, bool feed) {
        ++number;
        // A carriage return belongs to the line end only when a line feed follows it.
        if (feed && length > 0 && line[length - 1] == '\r') --length;
        encoding.add(line, length);
        if (notes != nullptr)
            note(*notes, number, std::string_view(line, length), number == 1 && utf8 ? 3 : 0,
                 counted);
        if (length > 0 && line[0] == '/') return;
        if (notes != nullptr) {
            if (number > std::numeric_limits<std::uint32_t>::max())
                throw ConstructTableOverBudget(budget);
            notes->rowLines.push_back(static_cast<std::uint32_t>(number));
        }
        // The row ends at a NUL byte, as a C string would.
        const void* nul = length > 0 ? std::memchr(line, '\0', length) : nullptr;
        if (nul != nullptr) length = static_cast<std::size_t>(static_cast<const char*>(nul) - line);
        if (length == 0) {
            table.emplace_back();
        } else {
            table.push_back(splitLine(line, length, &counted));
        }
    });
    if (notes != nullptr) {
        notes->byteOrderMark = utf8;
        notes->encodingNamed = !utf8 && encoding.named();
    }
    encoding.decide(utf8);
    return table;
}
