// Runs the real program headless, in a scratch working directory, as a user would:
// frames are watched as they are presented and the window is closed after a chosen frame.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/inspect.h"

namespace quenlith::test {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // ARGB
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
    }
};

struct MessageBoxRecord {
    std::string text;
    std::string caption;
    int framesPresentedBefore;
};

struct ProgramRun {
    int exitCode = -1;
    int framesPresented = 0;
    std::map<int, Picture> frames;  // the kept frames by number
    std::vector<MessageBoxRecord> messageBoxes;
};

class HeadlessProgram {
public:
    // A fresh, empty working directory; the program's device takes the options given.
    explicit HeadlessProgram(const device::Options& options = device::Options());
    ~HeadlessProgram();

    const std::string& directory() const { return directory_; }
    void writeStageFile(const std::string& bytes);
    void writeFile(const std::string& name, const std::string& bytes);

    // Keeps these frames' pictures.
    void keepFrames(std::vector<int> frames) { keep_ = std::move(frames); }
    // Called for every presented frame, before the close decision.
    void onFrame(std::function<void(HWND, int, const Picture&)> callback) {
        onFrame_ = std::move(callback);
    }

    // Runs wWinMain; closes the window as a user would right after frame closeAfter.
    ProgramRun run(int closeAfter);

private:
    device::Options options_;
    std::string directory_;
    std::string previous_;
    std::vector<int> keep_;
    std::function<void(HWND, int, const Picture&)> onFrame_;
};

// Reads a stage file's bytes from data/.
std::string sampleStage(const std::string& name);

}  // namespace quenlith::test
