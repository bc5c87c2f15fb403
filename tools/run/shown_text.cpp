/*
 * Turns bytes into text a terminal can show by walking them one UTF-8 sequence at a time, copying
 * what prints and escaping the rest. Narrow stage text is first converted to UTF-8 and then takes
 * the same path. The last two functions work on decoded code points instead and judge a reading by
 * what stands next to its non-ASCII characters.
 */
#include "run/shown_text.h"

#include <cstdio>

#include "text/narrow_text.h"

namespace quenlith::run {
namespace {

// Length of the UTF-8 sequence at p (0 when it is none), and its code point.
std::size_t sequence(const std::string& s, std::size_t i, char32_t* cp) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t length;
    if (b < 0x80) {
        *cp = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2, *cp = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, *cp = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, *cp = b & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the
    // string is refused, not read past.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        *cp = (*cp << 6) | (c & 0x3F);
    }
    // The least code point for each length, indexed by length: C0 AF decodes to 0x2F, below 0x80,
    // and is refused as overlong. Surrogates and values past 0x10FFFF are refused too.
    static const char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (*cp < kLeast[length] || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
    return length;
}

// Characters a terminal does not show as themselves, or shows as nothing.
bool hidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0xAD || c == 0x034F || c == 0x061C ||
           c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

std::string escapedBytes(const std::string& s, std::size_t from, std::size_t length) {
    std::string out;
    for (std::size_t k = from; k < from + length; ++k) {
        const auto b = static_cast<unsigned char>(s[k]);
        char escaped[8];
        if (b == '\t' || b == '\n' || b == '\r')
            std::snprintf(escaped, sizeof(escaped), "\\%c",
                          b == '\t'   ? 't'
                          : b == '\n' ? 'n'
                                      : 'r');
        else
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", b);
        out += escaped;
    }
    return out;
}

// Printable text, at most `limit` characters of it; `cut` says whether more was left.
std::string printed(const std::string& s, bool quotes, std::size_t limit, bool* cut) {
    std::string out;
    std::size_t characters = 0, i = 0;
    // The limit counts characters read, not columns written: a byte-order mark counts once though
    // its escape takes twelve columns.
    for (; i < s.size() && characters < limit; ++characters) {
        char32_t cp;
        std::size_t n = sequence(s, i, &cp);
        // Steps over one byte, not the length its lead byte claimed, so good text after it
        // survives: E2 41 gives \xE2 and then A.
        if (n == 0) {
            out += escapedBytes(s, i, 1);
            n = 1;
        } else if (hidden(cp)) {
            out += escapedBytes(s, i, n);
        } else if (cp == '\\' || (quotes && cp == '"')) {
            out += '\\';
            out += static_cast<char>(cp);
        } else {
            out.append(s, i, n);
        }
        i += n;
    }
    *cut = i < s.size();
    return out;
}

}  // namespace

std::string printable(const std::string& utf8) {
    bool cut;
    return printed(utf8, false, std::string::npos, &cut);
}

std::string quoted(const std::string& utf8) {
    bool cut;
    // Text of exactly 60 characters is not cut, since nothing is left over. The size reported
    // after a cut is that of the whole input.
    const std::string out = "\"" + printed(utf8, true, kQuotedCharacters, &cut) + "\"";
    return cut ? out + "... (" + std::to_string(utf8.size()) + " bytes)" : out;
}

namespace {

// A stage's narrow text decoded as a name is (Shift-JIS or UTF-8); bytes that are neither are
// kept, to be escaped.
std::string narrowAsUtf8(const std::string& narrow) {
    const text::NarrowReading reading = text::narrowReading(narrow.data(), narrow.size());
    // ASCII reads as itself either way: a field of many megabytes is not decoded to be cut.
    if (reading == text::NarrowReading::Ascii) return narrow;
    // Bytes that fail as Cp932 go back undecoded, and printed() then escapes those that form no
    // UTF-8.
    if (reading == text::NarrowReading::Cp932 && !text::isValidCp932(narrow.data(), narrow.size()))
        return narrow;
    return text::toUtf8(text::decodeNarrow(narrow.data(), narrow.size()));
}

}  // namespace

std::string quotedField(const std::string& narrow) {
    return quoted(narrowAsUtf8(narrow));
}

std::string printableNarrow(const std::string& narrow) {
    return printable(narrowAsUtf8(narrow));
}

std::string windows1252ToUtf8(const std::string& bytes) {
    // 0x80-0x9F; 0 where the code page has no character (shown as U+FFFD).
    static const char32_t kHigh[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::u32string out;
    for (unsigned char b : bytes) {
        // Outside 0x80-0x9F a byte is its own code point. 0x80 becomes 0x20AC, while 0x81 finds 0
        // and becomes 0xFFFD; the test on b keeps a real zero byte from being taken for a gap.
        const char32_t c = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b;
        out.push_back(c != 0 || b == 0 ? c : 0xFFFD);
    }
    return text::toUtf8(out);
}

namespace {

bool asciiLetter(char32_t c) {
    // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 0x61, while '@' gives
    // 0x60 and '[' gives 0x7B, just outside the range.
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

}  // namespace

bool looksLatin(const std::u32string& text) {
    const auto latinLetter = [](char32_t c) {
        return (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7) || c == 0x152 || c == 0x153 ||
               c == 0x160 || c == 0x161 || c == 0x17D || c == 0x17E || c == 0x178;
    };
    bool touches = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 0x80) continue;
        // One other character decides against the whole text, whatever came before it. Empty or
        // pure ASCII text also ends false, as touches is never set.
        if (!latinLetter(text[i])) return false;
        touches = touches || (i > 0 && asciiLetter(text[i - 1])) ||
                  (i + 1 < text.size() && asciiLetter(text[i + 1]));
    }
    return touches;
}

bool loneBesideLetters(const std::u32string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < 0x80) continue;
        const bool before = i > 0 && text[i - 1] < 0x80,
                   after = i + 1 < text.size() && text[i + 1] < 0x80;
        // Each neighbour must be ASCII or absent, and at least one must be a letter. Two non-ASCII
        // characters side by side therefore rule each other out.
        if ((i == 0 || before) && (i + 1 == text.size() || after) &&
            ((before && asciiLetter(text[i - 1])) || (after && asciiLetter(text[i + 1]))))
            return true;
    }
    return false;
}

}  // namespace quenlith::run
