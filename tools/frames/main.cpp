// quenlith-frames --out DIR --frames LIST
// Runs the unchanged program headless in the current directory, writes each listed frame
// as DIR/frame-NNNN.png, closes the window as a user would right after the highest listed
// frame, and exits with the program's exit code.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "entry/run_program.h"
#include "frames/frame_list.h"
#include "frames/png_file.h"

namespace {

class FrameWriter : public quenlith::platform::HeadlessObserver {
public:
    FrameWriter(std::string directory, std::set<int> frames)
        : directory_(std::move(directory)), frames_(std::move(frames)) {}

    void onFrame(HWND window, const quenlith::platform::PresentedFrame& frame) override {
        if (frames_.count(frame.number) != 0) {
            char name[32];
            std::snprintf(name, sizeof(name), "/frame-%04d.png", frame.number);
            if (!quenlith::tools::writePng(directory_ + name, frame.pixels, frame.width,
                                           frame.height)) {
                std::fprintf(stderr, "quenlith-frames: cannot write %s%s\n", directory_.c_str(),
                             name);
                failed_ = true;
            }
        }
        if (frame.number == *frames_.rbegin()) quenlith::platform::closeWindowAsUser(window);
    }

    bool failed() const { return failed_; }

private:
    std::string directory_;
    std::set<int> frames_;
    bool failed_ = false;
};

int usage() {
    std::fprintf(stderr,
                 "usage: quenlith-frames --out DIR --frames LIST   (LIST like 1,64-66,184)\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, list;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            list = argv[++i];
        } else {
            return usage();
        }
    }
    std::set<int> frames;
    if (out.empty() || !quenlith::tools::parseFrameList(list, &frames)) return usage();

    FrameWriter writer(out, frames);
    int code;
    code = quenlith::entry::runProgramHeadless(&writer);
    return writer.failed() && code == 0 ? 1 : code;
}
