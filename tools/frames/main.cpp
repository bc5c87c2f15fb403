// quenlith-frames --out DIR --frames LIST
// Runs the unchanged program headless in the current directory, writes each listed frame
// as DIR/frame-NNNN.png (DIR made when missing), closes the window as a user would right
// after the highest listed frame, and exits with the program's exit code (1 when a listed
// frame was drawn before the stage file had been read: a slow stream's stage came late).
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "entry/run_program.h"
#include "frames/frame_list.h"
#include "frames/png_file.h"
#include "run/command_line.h"
#include "run/shown_text.h"
#include "stagefile/stage_file.h"

namespace {

class FrameWriter : public quenlith::platform::HeadlessObserver {
public:
    FrameWriter(std::string directory, std::set<int> frames)
        : directory_(std::move(directory)), frames_(std::move(frames)) {}

    void onFrame(HWND window, const quenlith::platform::PresentedFrame& frame) override {
        // The program draws on while a slow stream sends the stage: such frames show none.
        if (frames_.count(frame.number) != 0 && StageFileInput::finishedReads() == 0)
            ++early_, lastEarly_ = frame.number;
        if (frames_.count(frame.number) != 0) {
            char name[32];
            std::snprintf(name, sizeof(name), "/frame-%04d.png", frame.number);
            std::string why;
            if (!quenlith::tools::writePng(directory_ + name, frame.pixels, frame.width,
                                           frame.height, &why)) {
                std::fprintf(stderr, "quenlith-frames: cannot write the picture %s: %s\n",
                             quenlith::run::printable(directory_ + name).c_str(), why.c_str());
                failed_ = true;
            }
        }
        if (frame.number == *frames_.rbegin()) quenlith::platform::closeWindowAsUser(window);
    }

    bool failed() const { return failed_; }

    // The listed frames drawn before the stage file had been read: always the first ones.
    int earlyFrames() const { return early_; }
    int lastEarlyFrame() const { return lastEarly_; }

private:
    std::string directory_;
    std::set<int> frames_;
    int early_ = 0, lastEarly_ = 0;
    bool failed_ = false;
};

const quenlith::run::Program kProgram = {
    "quenlith-frames", "usage: quenlith-frames --out DIR --frames LIST   (LIST like 1,64-66,184)\n",
    "Runs the program headless on stage02.dat in the working directory and writes\n"
    "each listed frame (counted from 1) as DIR/frame-NNNN.png, 640x480.\n"
    "      --out DIR      the folder for the pictures, made when missing\n"
    "      --frames LIST  numbers and ranges of frames, such as 1,64-66,184\n"
    "  -h, --help         print this and exit\n"
    "      --version      print the version and exit\n",
    0};

}  // namespace

int main(int argc, char** argv) {
    std::string out, list;
    std::vector<std::string> operands;
    if (const auto code = quenlith::run::readCommandLine(
            kProgram, argc, argv,
            {{"--out", nullptr, nullptr, &out}, {"--frames", nullptr, nullptr, &list}}, &operands))
        return *code;
    std::set<int> frames;
    if (out.empty()) return quenlith::run::commandLineWrong(kProgram, "no --out folder given");
    if (list.empty()) return quenlith::run::commandLineWrong(kProgram, "no --frames list given");
    if (!quenlith::tools::parseFrameList(list, &frames))
        return quenlith::run::commandLineWrong(
            kProgram, "cannot read the frame list " + quenlith::run::printable(list));

    // Made before the run: a folder that cannot be made is said once, not at every frame.
    std::error_code error;
    std::filesystem::create_directories(out, error);
    if (error) {
        std::fprintf(stderr, "quenlith-frames: cannot make the folder %s: %s\n",
                     quenlith::run::printable(out).c_str(), error.message().c_str());
        return 1;
    }

    FrameWriter writer(out, frames);
    const int code = quenlith::entry::runProgramHeadless(&writer);
    if (writer.earlyFrames() > 0)
        std::fprintf(stderr,
                     "quenlith-frames: %d of the listed frames (up to frame %d) were drawn before "
                     "stage02.dat had been read (it was still arriving): they show no stage\n",
                     writer.earlyFrames(), writer.lastEarlyFrame());
    return (writer.failed() || writer.earlyFrames() > 0) && code == 0 ? 1 : code;
}
