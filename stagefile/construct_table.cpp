#include "stagefile/construct_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

ConstructField makeField(std::string text) {
    ConstructField field;
    field.value = constructFieldValue(text.c_str());
    field.text = std::move(text);
    return field;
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
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(
                                              std::numeric_limits<std::int32_t>::min())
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

ConstructTable readConstructTable(std::istream& in) {
    ConstructTable table;
    std::string line;
    while (!in.eof()) {
        std::getline(in, line);
        // A read that found nothing at the end sets fail together with eof and still
        // yields the empty last row; any other failure ends the table.
        if (in.bad() || (in.fail() && !in.eof())) break;
        // A carriage return belongs to the line end only when a line feed follows it.
        if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '/') continue;
        table.push_back(splitConstructLine(line.c_str()));
    }
    return table;
}
