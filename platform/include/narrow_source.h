// Where the narrow text a program hands this platform comes from, for the platform's reading
// of it (code page 932, or UTF-8: see text/narrow_text.h). Not part of the Windows API: a
// program built for Windows leaves it out.
#pragma once

#include <cstddef>

namespace quenlith::text {

enum class NarrowSource {
    Unsaid,    // each text by itself: valid UTF-8 is UTF-8 unless all half-width katakana
    Utf8,      // valid UTF-8 is always UTF-8
    ShiftJis,  // every text is code page 932, valid UTF-8 too
};

// From here on narrow text comes from such a source (a stage file just read).
void setNarrowSource(NarrowSource source);
NarrowSource narrowSource();

// From here on narrow text comes from a source that said it is UTF-8 (a file that began with
// a UTF-8 byte-order mark), or (false) from one that said nothing.
void setNarrowSourceUtf8(bool utf8);

// Decides how a whole file's text reads from all its bytes, given a line at a time (line
// ends are ASCII, so no character spans two lines). A first line that names the encoding
// (declaredSource) decides. Else a file of ASCII says nothing; one that is not valid UTF-8
// anywhere, on any line, is Shift-JIS; valid UTF-8 with a three- or four-byte sequence is
// UTF-8; valid UTF-8 of two-byte sequences alone is Shift-JIS when it is valid code page 932
// throughout (half-width katakana mixed with full-width characters: "ﾃｽﾄ１" is C3 BD C4 82
// 50, "ýĂP" in UTF-8), else UTF-8. A byte-order mark, which the reader takes off, decides
// before all this.
class NarrowSourceSurvey {
public:
    void add(const char* bytes, std::size_t length);
    NarrowSource source() const;
    // What the first line said (Unsaid when it named no encoding).
    NarrowSource declared() const { return declared_; }

private:
    bool first_ = true;
    NarrowSource declared_ = NarrowSource::Unsaid;
    bool nonAscii_ = false, utf8_ = true, longSequences_ = false, cp932_ = true;
};

// The encoding a comment line names, for an author whose text the bytes alone would read
// otherwise (a Shift-JIS name that is valid UTF-8 with a three-byte sequence, "燿１" is E0 A0
// 82 50): "//encoding: Shift-JIS" (also Shift_JIS, SJIS or CP932) or "//encoding: UTF-8"
// (also UTF8), in any case, with any number of slashes and blanks around the words. A
// program that reads every text as code page 932 takes it for the comment it is. Unsaid for
// any other line.
NarrowSource declaredSource(const char* line, std::size_t length);

}  // namespace quenlith::text
