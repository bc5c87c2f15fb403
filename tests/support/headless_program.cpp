/*
 * Runs the whole program in a scratch directory and collects what it showed. The constructor makes
 * the directory, the write functions fill it, and run enters it and starts the program with a
 * Recorder, which copies frames and message boxes into the returned ProgramRun. The working
 * directory belongs to the whole process, so two runs must not overlap.
 */
#include "support/headless_program.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "entry/run_program.h"

namespace quenlith::test {
namespace {

// Holds references to the result, the kept frame numbers and the callback, so it must not outlive
// the run call that owns or lends them.
class Recorder : public platform::HeadlessObserver {
public:
    Recorder(ProgramRun& run, const std::vector<int>& keep, int closeAfter,
             const std::function<void(HWND, int, const Picture&)>& callback)
        : run_(run), keep_(keep), closeAfter_(closeAfter), callback_(callback) {}

    void onFrame(HWND window, const platform::PresentedFrame& frame) override {
        run_.framesPresented = frame.number;
        const bool kept = std::find(keep_.begin(), keep_.end(), frame.number) != keep_.end();
        // Pixels are copied only for a frame somebody wants, and the copy lets the picture outlast
        // the presented buffer.
        if (kept || callback_) {
            Picture picture;
            picture.width = frame.width;
            picture.height = frame.height;
            picture.pixels.assign(
                frame.pixels, frame.pixels + static_cast<std::size_t>(frame.width) * frame.height);
            if (callback_) callback_(window, frame.number, picture);
            // The move empties the picture, so it has to come after the callback.
            if (kept) run_.frames[frame.number] = std::move(picture);
        }
        // Equality asks for the close just once. With closeAfter 5 the program may go on to frame
        // 1005, and frame 1006 throws.
        if (frame.number == closeAfter_) platform::closeWindowAsUser(window);
        // A run that does not end by itself must not hang the suite.
        if (frame.number > closeAfter_ + 1000) throw std::runtime_error("the program did not end");
    }

    void onMessageBox(const std::string& text, const std::string& caption,
                      int framesPresented) override {
        run_.messageBoxes.push_back({text, caption, framesPresented});
    }

private:
    ProgramRun& run_;
    const std::vector<int>& keep_;
    int closeAfter_;
    const std::function<void(HWND, int, const Picture&)>& callback_;
};

}  // namespace

HeadlessProgram::HeadlessProgram(const device::Options& options) : options_(options) {
    // Under TMPDIR when it is set, as every scratch folder.
    const std::string name =
        (std::filesystem::temp_directory_path() / "quenlith-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
    // copy.
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("no scratch directory");
    directory_ = made;
    previous_ = std::filesystem::current_path().string();
}

// Leaves the directory before deleting it, and restores the owner's rights in case a test took
// them away. The error codes keep the destructor from throwing.
HeadlessProgram::~HeadlessProgram() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(directory_, ignored);
}

void HeadlessProgram::writeStageFile(const std::string& bytes) {
    writeFile("stage02.dat", bytes);
}

void HeadlessProgram::writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream file(directory_ + "/" + name, std::ios::binary);
    file << bytes;
}

// If the program throws, the working directory is not restored here but by the destructor.
ProgramRun HeadlessProgram::run(int closeAfter) {
    ProgramRun result;
    std::filesystem::current_path(directory_);
    {
        Recorder recorder(result, keep_, closeAfter, onFrame_);
        result.exitCode = entry::runProgramHeadless(&recorder, options_);
    }
    std::filesystem::current_path(previous_);
    return result;
}

// A file that cannot be opened gives an empty string, not an error.
std::string sampleStage(const std::string& name) {
    std::ifstream file(std::string(QUENLITH_SOURCE_DIR) + "/data/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

}  // namespace quenlith::test
