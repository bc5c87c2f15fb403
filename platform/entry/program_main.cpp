// The process entry of the program on this platform: no arguments reach the program.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "entry/run_program.h"

namespace {

// Started with standard input, output or error closed (some launchers do), the next file
// or display connection opened would take its number, and a line written to stderr would
// land in it. Each closed one is opened on /dev/null first.
void openClosedStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != -1 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

int main() {
    openClosedStandardStreams();
    // A write to a display connection the server has closed must fail as an error for Xlib
    // to report, not end the process with no word.
    signal(SIGPIPE, SIG_IGN);
    return quenlith::entry::runProgram();
}
