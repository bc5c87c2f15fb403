// Where the narrow text a program hands this platform comes from, for the platform's reading
// of it (code page 932, or UTF-8: see text/narrow_text.h). Not part of the Windows API: a
// program built for Windows leaves it out.
#pragma once

namespace quenlith::text {

// From here on narrow text comes from a source that said it is UTF-8 (a file that began with
// a UTF-8 byte-order mark): valid UTF-8 is then always read as UTF-8.
void setNarrowSourceUtf8(bool utf8);

}  // namespace quenlith::text
