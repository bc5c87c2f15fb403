#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <utility>

#include "stage/states/states.h"
#include "stagefile/limited_input.h"

namespace {

// "ファイルオープンに失敗しました" in code page 932.
const char kOpenFailedText[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x83\x49\x81\x5B\x83\x76\x83\x93"
    "\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// The box says only that the file failed; one line on stderr tells a user at a terminal
// which file and why.
void reportUnreadable(const char* what, const std::string& fileName) {
    if (errno != 0) {
        std::fprintf(stderr, "quenlith: %s %s: %s\n", what, fileName.c_str(), std::strerror(errno));
    } else {
        std::fprintf(stderr, "quenlith: %s %s\n", what, fileName.c_str());
    }
}

}  // namespace

Stage::State_LoadingStageConstructFile::State_LoadingStageConstructFile()
    : fileName("stage02.dat") {}

int Stage::State_LoadingStageConstructFile::update(Stage*, State<Stage>** next) {
    errno = 0;
    std::ifstream file(fileName.c_str());
    // Interrupted by a signal that asks the program to end (a FIFO with no writer blocks
    // here): that is no failure to open, and the close it brings ends the run.
    if (!file.is_open() && errno == EINTR) {
        *next = new State_Idle();
        return 1;
    }
    if (!file.is_open()) {
        reportUnreadable("cannot open", fileName);
        *next = new State_OpenError();
        return 1;
    }
    LimitedInput limited(file.rdbuf(), kStageFileLimit);
    std::istream in(&limited);
    ConstructTable table;
    try {
        table = readConstructTable(in);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quenlith: cannot read %s: out of memory\n", fileName.c_str());
        *next = new State_OpenError();
        return 1;
    }
    if (limited.exceeded()) {
        std::fprintf(
            stderr,
            "quenlith: cannot read %s: longer than %zu MB, the most a stage file may hold\n",
            fileName.c_str(), kStageFileLimit >> 20);
        *next = new State_OpenError();
        return 1;
    }
    // A file that opens but cannot be read (a directory, an I/O error) is as good as
    // missing: a stage built from part of it would be worse than the message.
    if ((in.bad() || (in.fail() && !in.eof())) && errno == EINTR) {
        *next = new State_Idle();
        return 1;
    }
    if (in.bad() || (in.fail() && !in.eof())) {
        reportUnreadable("cannot read", fileName);
        *next = new State_OpenError();
        return 1;
    }
    // The new state owns the rows from here; moving them spares a second copy of a big file.
    *next = new State_ConstructStage(std::move(table));
    return 1;
}

int Stage::State_OpenError::update(Stage*, State<Stage>** next) {
    MessageBoxA(nullptr, kOpenFailedText, "", MB_OK);
    *next = new State_Idle();
    return 1;
}

int Stage::State_Idle::update(Stage*, State<Stage>**) {
    return 0;
}
