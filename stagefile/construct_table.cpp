#include "stagefile/construct_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

#ifndef _WIN32
#include <narrow_source.h>
#endif

namespace {

#ifdef _WIN32
// Windows reads all narrow text as code page 932: there is nothing to decide.
struct EncodingSurvey {
    void add(const std::string&) {}
    void decide(bool) {}
};
#else
// The names are drawn by the platform's text decoding, which takes the file's word: its
// byte-order mark, else what all its bytes, comments too, say together.
struct EncodingSurvey {
    quenlith::text::NarrowSourceSurvey survey;
    void add(const std::string& line) { survey.add(line.data(), line.size()); }
    void decide(bool utf8) {
        quenlith::text::setNarrowSource(utf8 ? quenlith::text::NarrowSource::Utf8
                                             : survey.source());
    }
};
#endif

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

ConstructField makeField(std::string text) {
    ConstructField field;
    field.value = constructFieldValue(text.c_str());
    field.text = std::move(text);
    return field;
}

// `skipped`: bytes of the file's line before `line` (a byte-order mark), so that columns and
// lengths count the file's bytes.
void note(ConstructReadNotes& notes, std::size_t number, const std::string& line,
          std::size_t skipped) {
    notes.lineLengths.push_back({number, skipped + line.size()});
    const std::size_t nul = line.find('\0');
    if (nul != std::string::npos) notes.nulBytes.push_back({number, skipped + nul + 1});
    // Only what the row keeps: past a NUL byte nothing is.
    for (std::size_t i = 0; i < std::min(nul, line.size()); ++i)
        if (line[i] == '\r') notes.loneReturns.push_back({number, skipped + i + 1});
}

}  // namespace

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

ConstructRow splitConstructLine(const char* line) {
    ConstructRow row;
    const std::size_t length = std::strlen(line);
    // Exactly as many fields as the line holds: a row grown by doubling kept up to half as
    // much again unused, which for a long line of commas was most of the reader's memory.
    row.reserve(static_cast<std::size_t>(std::count(line, line + length, ',')) + 1);
    std::size_t fieldStart = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (line[i] != ',') continue;
        row.push_back(makeField(std::string(line + fieldStart, i - fieldStart)));
        fieldStart = i + 1;
    }
    row.push_back(makeField(std::string(line + fieldStart, length - fieldStart)));
    return row;
}

ConstructTable readConstructTable(std::istream& in, ConstructReadNotes* notes) {
    ConstructTable table;
    std::string line;
    bool utf8 = false;
    EncodingSurvey encoding;
    for (std::size_t number = 1; !in.eof(); ++number) {
        std::getline(in, line);
        // A read that found nothing at the end sets fail together with eof and still
        // yields the empty last row; any other failure ends the table.
        if (in.bad() || (in.fail() && !in.eof())) break;
        // Editors that write one put it before the first line; left there it would join the
        // first row's kind and that row would silently mean nothing.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
            utf8 = true;
        }
        // A carriage return belongs to the line end only when a line feed follows it.
        if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
        encoding.add(line);
        if (notes != nullptr) note(*notes, number, line, number == 1 && utf8 ? 3 : 0);
        if (!line.empty() && line[0] == '/') continue;
        if (notes != nullptr) notes->rowLines.push_back(number);
        table.push_back(splitConstructLine(line.c_str()));
    }
    if (notes != nullptr) notes->byteOrderMark = utf8;
    encoding.decide(utf8);
    return table;
}
