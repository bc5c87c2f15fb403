#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <utility>

#include "stage/states/states.h"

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
    // A stream that has not sent its whole file yet is read on in the next frame's update:
    // the frames go on meanwhile, and so a close or a signal ends the run as it would later.
    const int kSliceMs = 10;
    if (input == nullptr) input.reset(new StageFileInput(fileName));
    const StageFileInput::Status status = input->read(kSliceMs);
    if (status == StageFileInput::Status::reading) return 0;
    if (status != StageFileInput::Status::done) {
        errno = input->error();
        if (status == StageFileInput::Status::cannotOpen) {
            reportUnreadable("cannot open", fileName);
        } else if (status == StageFileInput::Status::tooLong) {
            std::fprintf(
                stderr,
                "quenlith: cannot read %s: longer than %zu MB, the most a stage file may hold\n",
                fileName.c_str(), kStageFileLimit >> 20);
        } else if (status == StageFileInput::Status::outOfMemory) {
            std::fprintf(stderr, "quenlith: cannot read %s: out of memory\n", fileName.c_str());
        } else {
            // A file that opens but cannot be read (a directory, an I/O error) is as good as
            // missing: a stage built from part of it would be worse than the message.
            reportUnreadable("cannot read", fileName);
        }
        input.reset();
        *next = new State_OpenError();
        return 1;
    }
    ConstructTable table;
    try {
        table = readConstructTable(input->text());
    } catch (const ConstructTableOverBudget& over) {
        std::fprintf(stderr,
                     "quenlith: cannot read %s: its rows would take more than %zu MB, the most "
                     "memory a stage may take here\n",
                     fileName.c_str(), over.budget() >> 20);
        input.reset();
        *next = new State_OpenError();
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quenlith: cannot read %s: out of memory\n", fileName.c_str());
        input.reset();
        *next = new State_OpenError();
        return 1;
    }
    input.reset();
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
