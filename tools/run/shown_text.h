// Text a tool prints from a file or a command line: safe for a terminal whatever the bytes,
// cut to a length a line can hold, and the readings of a stage's narrow text other than the
// program's, which the checker names.
#pragma once

#include <cstddef>
#include <string>

namespace quenlith::run {

// UTF-8 text (a file name, an option, a decoded field) for a terminal: a character that does
// not print (control codes C0 and C1, a byte-order mark, a no-break space, a format or
// separator character) as its bytes, `\xEF\xBB\xBF`, or `\t`, `\n`, `\r`; a byte that is no
// UTF-8 as `\xFF`; a backslash as `\\`.
std::string printable(const std::string& utf8);

// Printable UTF-8 text between double quotes (a quote inside as `\"`), and beyond
// kQuotedCharacters characters cut: `"abc"... (70000 bytes)`.
constexpr std::size_t kQuotedCharacters = 60;
std::string quoted(const std::string& utf8);

// A field of the stage file quoted as the program reads its text: decoded like a name
// (Shift-JIS or UTF-8); bytes that are neither stay bytes, escaped.
std::string quotedField(const std::string& narrow);
// The same unquoted and whole: a row of the stage file as printed to a terminal.
std::string printableNarrow(const std::string& narrow);

// Windows-1252, the code page Western European editors save in by default.
std::string windows1252ToUtf8(const std::string& bytes);

// Whether a text looks like Latin-script words: every character beyond ASCII is a Latin
// letter (À-ÿ, Œ, Š, Ž, Ÿ and their small forms), and one of them touches an ASCII letter.
bool looksLatin(const std::u32string& text);

// Whether a text holds a lone character beyond ASCII with an ASCII letter beside it, as a
// single-byte code page's accented letter becomes when read as Shift-JIS ("Premi鑽e").
bool loneBesideLetters(const std::u32string& text);

}  // namespace quenlith::run
