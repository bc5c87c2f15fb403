/*
 * Decodes narrow strings that may be UTF-8 or code page 932 into UTF-32, and encodes UTF-32 or
 * wide text as UTF-8. Two layers decide the encoding: a survey fed a source file line by line
 * gives an answer for the file, and narrowReading judges each string by its own bytes, turning to
 * the process-wide source only where those leave doubt. decodeNarrow then follows that reading to
 * one of the two decoders. Both decoders put U+FFFD in place of bytes they cannot read instead of
 * failing, and the code page 932 validity check relies on it.
 */
#include "text/narrow_text.h"

#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace quenlith::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::atomic<NarrowSource> gSource{NarrowSource::Unsaid};

// Length of the UTF-8 sequence at p (0 when invalid), with its code point.
std::size_t utf8Sequence(const unsigned char* p, std::size_t left, char32_t* out) {
    const unsigned char b = p[0];
    std::size_t length;
    char32_t cp;
    char32_t minimum;
    if (b < 0x80) {
        *out = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        length = 2, cp = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, cp = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, cp = b & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // Checked before the loop reads the continuation bytes, so a sequence cut off by the end of
    // the text is refused without reading past it.
    if (length > left) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The minimum refuses overlong forms: C0 80 would give code point 0, below the 0x80 a two-byte
    // sequence must reach. Surrogates and values past 0x10FFFF are refused too.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return length;
}

}  // namespace

std::u32string decodeUtf8(const char* text, std::size_t length) {
    std::u32string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length;) {
        char32_t cp;
        std::size_t n = utf8Sequence(p + i, length - i, &cp);
        // Only one byte is given up, so decoding picks up again at the next readable one: E3 81 41
        // gives two replacements and then 'A'.
        if (n == 0) {
            out.push_back(kReplacement);
            ++i;
        } else {
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

namespace {

// Holds one iconv descriptor for its whole life; (iconv_t)-1 marks one that could not be opened,
// and decode then falls back to ASCII.
class Cp932Decoder {
public:
    Cp932Decoder() : cd_(iconv_open("UTF-32LE", "CP932")) {}
    ~Cp932Decoder() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }

    std::u32string decode(const char* text, std::size_t length) {
        std::u32string out;
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            // Without the table only ASCII is known.
            for (std::size_t i = 0; i < length; ++i) {
                const auto b = static_cast<unsigned char>(text[i]);
                out.push_back(b < 0x80 ? b : kReplacement);
            }
            return out;
        }
        // The descriptor is kept between calls, so each text starts by putting it back in its
        // initial state.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Four bytes of UTF-32 for each input byte, enough even when every character is a single
        // byte. Each pass of the loop writes from the front again.
        std::vector<char> buffer(4 * length + 4);
        char* in = const_cast<char*>(text);
        std::size_t inLeft = length;
        while (inLeft > 0) {
            char* outPtr = buffer.data();
            std::size_t outLeft = buffer.size();
            const std::size_t result = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            // Taken before the result is looked at: on an error iconv has still written the
            // characters ahead of the bad sequence and left `in` at its start. For 41 81, 'A' is
            // kept and the lone 81 becomes U+FFFD.
            append(out, buffer.data(), outPtr);
            if (result == static_cast<std::size_t>(-1)) {
                // An invalid or cut sequence: one byte becomes the replacement character.
                out.push_back(kReplacement);
                ++in;
                --inLeft;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    static void append(std::u32string& out, const char* begin, const char* end) {
        for (const char* p = begin; p + 4 <= end; p += 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(p);
            // Put together byte by byte from the little-endian output, so the host's byte order
            // does not matter. The top byte is widened first to keep its shift out of the sign
            // bit.
            out.push_back(static_cast<char32_t>(b[0] | (b[1] << 8) | (b[2] << 16) |
                                                (static_cast<char32_t>(b[3]) << 24)));
        }
    }

    iconv_t cd_;
};

}  // namespace

bool isValidUtf8(const char* text, std::size_t length) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length;) {
        char32_t cp;
        const std::size_t n = utf8Sequence(p + i, length - i, &cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::u32string decodeCp932(const char* text, std::size_t length) {
    static Cp932Decoder decoder;
    return decoder.decode(text, length);
}

// When the converter could not be opened, every byte from 0x80 up decodes to U+FFFD, so only ASCII
// text passes.
bool isValidCp932(const char* text, std::size_t length) {
    // Code page 932 has no character of its own for U+FFFD: it stands for bytes it lacks.
    return decodeCp932(text, length).find(kReplacement) == std::u32string::npos;
}

void setNarrowSource(NarrowSource source) {
    gSource = source;
}

NarrowSource narrowSource() {
    return gSource;
}

// False goes back to Unsaid, not to ShiftJis, so strings are again judged by their bytes alone.
void setNarrowSourceUtf8(bool utf8) {
    gSource = utf8 ? NarrowSource::Utf8 : NarrowSource::Unsaid;
}

// Expects whole lines in file order: only the first call is searched for a declaration, and a
// character split between two calls would count as invalid UTF-8.
void NarrowSourceSurvey::add(const char* bytes, std::size_t length) {
    if (first_) declared_ = declaredSource(bytes, length);
    first_ = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + length;
    const auto* first = std::find_if(p, end, [](unsigned char b) { return b >= 0x80; });
    if (first == end) return;
    nonAscii_ = true;
    // Only a line that is not valid UTF-8 decides for good: one after a three-byte sequence
    // still turns the file to Shift-JIS.
    if (!utf8_) return;
    utf8_ = isValidUtf8(bytes, length);
    longSequences_ = longSequences_ ||
                     (utf8_ && std::any_of(first, end, [](unsigned char b) { return b >= 0xE0; }));
    // In either case source() answers without cp932_, so the costlier decoding is skipped.
    if (!utf8_ || longSequences_) return;
    // In pieces that end after a whole character, so that a long line takes no more memory
    // to look at than a short one.
    constexpr std::size_t kPiece = 1 << 16;
    // Bytes that open a two-byte character in code page 932; 0xA1 to 0xDF stand alone as
    // half-width katakana.
    const auto lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; };
    for (std::size_t at = 0; at < length && cp932_;) {
        std::size_t stop = at;
        while (stop < length && stop - at < kPiece) stop += lead(p[stop]) ? 2 : 1;
        // A lead byte at the very end steps one past the length. Clamped, the piece ends in a cut
        // character, which isValidCp932 refuses.
        stop = std::min(stop, length);
        cp932_ = isValidCp932(bytes + at, stop - at);
        at = stop;
    }
}

// From strongest evidence to weakest: a declaration, bytes that are not UTF-8, then a sequence of
// three or more bytes. With two-byte sequences only, code page 932 wins if every line is valid
// there: C3 A9 reads as two half-width katakana, but a line ending in C3 81 ends on a lone lead
// byte and leaves UTF-8.
NarrowSource NarrowSourceSurvey::source() const {
    if (declared_ != NarrowSource::Unsaid) return declared_;
    if (!nonAscii_) return NarrowSource::Unsaid;
    if (!utf8_) return NarrowSource::ShiftJis;
    if (longSequences_) return NarrowSource::Utf8;
    return cp932_ ? NarrowSource::ShiftJis : NarrowSource::Utf8;
}

// The declaration must fill the line: "// Encoding: UTF-8" gives Utf8, while any further word, or
// a carriage return left at the end, gives Unsaid.
NarrowSource declaredSource(const char* line, std::size_t length) {
    std::size_t at = 0;
    const auto skip = [&](auto&& which) {
        while (at < length && which(line[at])) ++at;
    };
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The next word, compared without case; taken only when it matches.
    const auto word = [&](const char* expected) {
        const std::size_t n = std::strlen(expected);
        if (length - at < n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = line[at + i];
            // Only the line's letters are lowered, so the expected words must be given in lower
            // case.
            if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != expected[i]) return false;
        }
        at += n;
        return true;
    };
    if (length == 0 || line[0] != '/') return NarrowSource::Unsaid;
    skip([blank](char c) { return c == '/' || blank(c); });
    if (!word("encoding")) return NarrowSource::Unsaid;
    skip(blank);
    if (!word(":")) return NarrowSource::Unsaid;
    skip(blank);
    NarrowSource named = NarrowSource::Unsaid;
    // A failed word() leaves the position alone, so each spelling is tried at the same place; once
    // one matches, the rest are not tried.
    for (const char* name : {"shift-jis", "shift_jis", "sjis", "cp932"})
        if (named == NarrowSource::Unsaid && word(name)) named = NarrowSource::ShiftJis;
    for (const char* name : {"utf-8", "utf8"})
        if (named == NarrowSource::Unsaid && word(name)) named = NarrowSource::Utf8;
    skip([blank](char c) { return c == '/' || blank(c); });
    return at == length ? named : NarrowSource::Unsaid;
}

NarrowReading narrowReading(const char* text, std::size_t length) {
    bool ascii = true, halfWidthOnly = true;
    for (std::size_t i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) continue;
        ascii = false;
        halfWidthOnly = halfWidthOnly && b >= 0xA1 && b <= 0xDF;
    }
    if (ascii) return NarrowReading::Ascii;
    // Comes before the file's source: a string that is not valid UTF-8 is read as code page 932
    // even when the source is Utf8.
    if (!isValidUtf8(text, length)) return NarrowReading::Cp932;
    // Read once, so both tests below see the same value if another thread changes it meanwhile.
    const NarrowSource source = gSource;
    if (source == NarrowSource::Utf8) return NarrowReading::Utf8;
    // Single bytes 0xA1-0xDF are all defined in code page 932, so such a text is valid there.
    if (halfWidthOnly) return NarrowReading::Cp932HalfWidth;
    return source == NarrowSource::ShiftJis ? NarrowReading::Cp932ByFile : NarrowReading::Utf8;
}

// Every reading but Utf8 goes through code page 932, plain ASCII included.
std::u32string decodeNarrow(const char* text, std::size_t length) {
    if (narrowReading(text, length) == NarrowReading::Utf8) return decodeUtf8(text, length);
    return decodeCp932(text, length);
}

std::u32string decodeNarrow(const char* text) {
    return decodeNarrow(text, std::strlen(text));
}

// The lead byte carries the length and the top bits, each later byte six more: U+3042 becomes E3
// 81 82.
std::string toUtf8(const std::u32string& text) {
    std::string out;
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string narrowToUtf8(const char* text) {
    return toUtf8(decodeNarrow(text));
}

// Takes each wchar_t as a whole code point, which fits the 32-bit wchar_t of Linux. The text must
// end in a null.
std::string wideToUtf8(const wchar_t* text) {
    std::u32string wide;
    for (; *text != L'\0'; ++text) wide.push_back(static_cast<char32_t>(*text));
    return toUtf8(wide);
}

}  // namespace quenlith::text
