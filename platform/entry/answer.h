// The answer to a question asked on the command line (--help, --version), which all four
// programs write alike: an answer that cannot be written (a full disk, a closed stream) is a
// failure, said on stderr.
#pragma once

#include <string>

namespace quenlith::entry {

// Writes the text to standard output and flushes it: 0, or 1 with "PROGRAM: cannot write
// the answer: WHY" on stderr.
int answer(const char* program, const std::string& text);

}  // namespace quenlith::entry
