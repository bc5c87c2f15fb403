// Peak memory of the program while it reads a stage file, for the inputs that cost most per
// byte. Each input is read by a run of the headless program (the frames tool) in a folder of
// its own; its peak resident size, less that of a run on the example stage, is what reading
// cost. Checks the goals: at most the reader's budget plus the file's size for every input,
// and at most 30 bytes a byte for 20 MB of line feeds. The stage checker reads and checks
// each input too, and the preview loads it (bench/preview_load: the Session its window
// builds, read, checked, run to frame 190 with its plane and picture, then saved again with
// the last picture kept): each peak is at most 1.3 times the program's. Exits 1 when one is
// missed.
//   read_memory [FRAMES_TOOL [CHECKER [PREVIEW_LOAD]]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "stagefile/construct_table.h"

namespace {

namespace fs = std::filesystem;
constexpr std::size_t kMiB = std::size_t(1) << 20;

struct Run {
    double peakMiB, seconds;
    int code;
};

enum class Tool { program, checker, preview };

// The program's run (the frames tool), the checker's or the preview's load, on the folder's
// stage02.dat.
Run runProgram(const std::string& tool, const fs::path& folder, Tool which = Tool::program) {
    const auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        if (std::freopen("err", "w", stderr) == nullptr) _exit(127);
        if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
        if (which == Tool::checker)
            execl(tool.c_str(), tool.c_str(), "--quiet", "stage02.dat",
                  static_cast<char*>(nullptr));
        else if (which == Tool::preview)
            execl(tool.c_str(), tool.c_str(), "stage02.dat", static_cast<char*>(nullptr));
        else
            execl(tool.c_str(), tool.c_str(), "--out", ".", "--frames", "1",
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {usage.ru_maxrss / 1024.0, seconds, WIFEXITED(status) ? WEXITSTATUS(status) : 128};
}

// Whether the file holds the text.
bool says(const fs::path& path, const std::string& text) {
    std::ifstream in(path);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
}

// `pattern` repeated to `size` bytes.
void writeRepeated(const fs::path& path, const std::string& pattern, std::size_t size) {
    std::string block;
    while (block.size() < kMiB) block += pattern;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t left = size; left > 0;) {
        const std::size_t n = std::min(left, block.size());
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tool = argc > 1 ? argv[1] : QUENLITH_FRAMES_TOOL;
    const std::string checker = argc > 2 ? argv[2] : QUENLITH_CHECKER;
    const std::string preview = argc > 3 ? argv[3] : QUENLITH_PREVIEW_LOAD;
    // The checker holds the program's rows, its notes of them and the play frame's plane; the
    // preview the same, and its pictures.
    constexpr double kCheckerGoal = 1.3, kPreviewGoal = 1.3;
    const fs::path work =
        fs::temp_directory_path() / ("quenlith-read-memory-" + std::to_string(getpid()));
    fs::create_directories(work);

    struct Input {
        const char* name;
        std::string pattern;  // empty: the file at `copy`
        std::size_t size;
        const char* copy;
        double perByteGoal;  // 0: none beyond the budget's
    };
    const Input inputs[] = {
        {"the example stage", "", 0, QUENLITH_SOURCE_DIR "/data/stage02.dat", 0},
        {"1,000 objects", "", 0, QUENLITH_STAGES_DIR "/stage-1000.dat", 0},
        {"20 MB of line feeds", "\n", 20000000, nullptr, 30},
        {"64 MiB of line feeds", "\n", 64 * kMiB, nullptr, 0},
        {"64 MiB + 1 of line feeds", "\n", 64 * kMiB + 1, nullptr, 0},
        {"64 MiB of commas", ",", 64 * kMiB, nullptr, 0},
        {"64 MiB of lines \"a\"", "a\n", 64 * kMiB, nullptr, 0},
        {"64 MiB of lines \",\"", ",\n", 64 * kMiB, nullptr, 0},
        {"64 MiB of 16-byte fields", "abcdefghijklmnop,", 64 * kMiB, nullptr, 0},
        {"one line of 64 MiB", "x", 64 * kMiB, nullptr, 0},
    };
    const double budgetMiB = static_cast<double>(constructTableBudget()) / kMiB;
    std::printf("reader's budget here: %.0f MiB\n", budgetMiB);
    std::printf("%-28s %10s %10s %12s %8s %5s %12s %6s %5s %12s %6s %5s\n", "input", "size MiB",
                "peak MiB", "over example", "seconds", "exit", "check MiB", "ratio", "exit",
                "preview MiB", "ratio", "exit");
    double baseline = 0;
    bool met = true;
    for (const Input& input : inputs) {
        const fs::path folder = work / "run";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path file = folder / "stage02.dat";
        if (input.copy != nullptr) {
            fs::copy_file(input.copy, file);
        } else {
            writeRepeated(file, input.pattern, input.size);
        }
        const double sizeMiB = static_cast<double>(fs::file_size(file)) / kMiB;
        const Run run = runProgram(tool, folder);
        if (baseline == 0) baseline = run.peakMiB;
        const double cost = run.peakMiB - baseline;
        std::printf("%-28s %10.2f %10.1f %8.1f MiB %8.2f %5d", input.name, sizeMiB, run.peakMiB,
                    cost, run.seconds, run.code);
        const Run check = runProgram(checker, folder, Tool::checker);
        const double ratio = check.peakMiB / run.peakMiB;
        std::printf(" %8.1f MiB %6.2f %5d", check.peakMiB, ratio, check.code);
        const Run load = runProgram(preview, folder, Tool::preview);
        const double loadRatio = load.peakMiB / run.peakMiB;
        std::printf(" %8.1f MiB %6.2f %5d", load.peakMiB, loadRatio, load.code);
        if (input.perByteGoal > 0) std::printf("  %.1f bytes a byte", cost / sizeMiB);
        std::printf("\n");
        if (ratio > kCheckerGoal) {
            std::printf("  missed: the checker took more than %.1f times the program's peak\n",
                        kCheckerGoal);
            met = false;
        }
        if (loadRatio > kPreviewGoal) {
            std::printf("  missed: the preview took more than %.1f times the program's peak\n",
                        kPreviewGoal);
            met = false;
        }
        // The preview refuses, in its one line, only what the program refuses.
        if (load.code != 0 && !says(folder / "err", "the most memory a stage may take here") &&
            !says(folder / "err", "the most a stage file may hold")) {
            std::printf("  missed: the preview could not load it\n");
            met = false;
        }
        // The checker refuses, in its one line, only a stage that with its notes would take
        // more than the budget.
        if (check.code > 1 && !says(folder / "err", "MB, the most memory a stage may take here") &&
            !says(folder / "err", "MB, the most a stage file may hold")) {
            std::printf("  missed: the checker could not check it\n");
            met = false;
        }
        if (cost > budgetMiB + sizeMiB) {
            std::printf("  missed: more than the budget and the file's size\n");
            met = false;
        }
        if (input.perByteGoal > 0 && cost / sizeMiB > input.perByteGoal) {
            std::printf("  missed: more than %.0f bytes a byte\n", input.perByteGoal);
            met = false;
        }
        if (run.code != 0) met = false;
    }
    fs::remove_all(work);
    std::printf(met ? "every goal met\n" : "a goal was missed\n");
    return met ? 0 : 1;
}
