/*
 * Prints a text, flushing so that a buffered write's failure shows before the result is chosen.
 */
#include "entry/answer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quenlith::entry {

int answer(const char* program, const std::string& text) {
    // Cleared so that an earlier call's error is not given as the reason.
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) == 0 && written) return 0;
    std::fprintf(stderr, "%s: cannot write the answer: %s\n", program,
                 std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

}  // namespace quenlith::entry
