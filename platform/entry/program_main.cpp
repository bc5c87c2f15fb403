// The process entry of the program on this platform: no arguments reach the program. Only
// `quenlith --help` and `quenlith --version` are answered here, without a window; any other
// command line is ignored.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "entry/answer.h"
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

const char kHelp[] =
    "usage: quenlith\n"
    "Runs the game stage in stage02.dat, read from the working directory, in a 640x480\n"
    "window: the scene fades in, \"Game Start !\" blinks under the stage's name, then the\n"
    "stage rests in play until the window is closed. It takes no arguments; any command\n"
    "line but these is ignored:\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    openClosedStandardStreams();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return quenlith::entry::answer("quenlith", kHelp);
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return quenlith::entry::answer("quenlith", "quenlith " QUENLITH_VERSION "\n");
    // A write to a display connection the server has closed must fail as an error for Xlib
    // to report, not end the process with no word.
    signal(SIGPIPE, SIG_IGN);
    return quenlith::entry::runProgram();
}
