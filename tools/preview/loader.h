// Loading a stage for the preview away from its window: the file read, then the checker's
// report and the run at the frame shown, on a thread of the preview's own, so that the window
// keeps its last picture and answers at once while a big stage (millions of rows) takes its
// tens of seconds. The window thread and this one never use the headless window system at the
// same time: a build is handed the run it replaces, and the window thread holds no run until
// the built one is handed back.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "check/stage_check.h"
#include "preview/reload.h"
#include "run/stage_run.h"
#include "stagefile/construct_table.h"

namespace quenlith::preview {

// A reading of the stage file: its rows and the reader's notes, or why it could not be read.
struct Reading {
    std::string why;
    FileStamp stamp;
    ConstructTable table;
    ConstructReadNotes notes;
};

// What a reading is to become, and the run it replaces, let go of first: the headless window
// system is one at a time, and the old stage's memory is given back before the new one is
// checked.
struct BuildJob {
    ConstructTable table;
    ConstructReadNotes notes;
    int frame = 0;
    std::unique_ptr<run::StageRun> replaced;
    // The file the rows were read from, as it was read: a big one is read again for the run
    // (when it is still so) rather than its rows copied for the checker.
    std::string path;
    FileStamp stamp;
    // When tellFor (the path as the terminal names it) is given, the findings' lines for the
    // terminal are written too: those new and gone since toldSince (the report shown, left
    // unchanged until the built one is adopted), or all when it is null.
    std::optional<std::string> tellFor;
    const check::Report* toldSince = nullptr;
};

// A reading built: the checker's report, each stage object's line in the file and row in the
// table, the run at the frame asked for and, at the play frame, which object each pixel shows
// (index + 1, 0: none); or why not ("out of memory"), with nothing else.
struct Built {
    std::string why;
    check::Report report;
    std::vector<std::size_t> objectLines;
    std::vector<std::size_t> objectRows;
    std::unique_ptr<run::StageRun> run;
    std::vector<std::uint32_t> plane;
    std::string told;  // the findings' lines, as the job asked
    // The play frame with the warnings' marks (drawMarks), when it has warnings.
    std::vector<std::uint32_t> marked;
};

// A run moved to another frame (R, the arrows), away from the window as a load is: from frame 1
// again, a stage of millions of rows is built anew. No run back: it ran out of memory.
struct SeekJob {
    std::unique_ptr<run::StageRun> run;
    int frame = 0;
    bool replay = false;  // R: the frames after it come at the program's pace
};

// How far a load has come, for the title.
struct LoadProgress {
    std::atomic<int> step{0};  // a LoadStep
    std::atomic<long long> bytes{0};
    std::atomic<std::size_t> rows{0};
    std::atomic<int> frame{0};
};
enum LoadStep { kLoadIdle, kLoadReading, kLoadChecking, kLoadDrawing };

// `replaced`, the run of the stage shown, is let go of first (a big file's: its rows and the
// new ones are not held at once).
Reading readStage(const std::string& path, LoadProgress* progress = nullptr,
                  std::unique_ptr<run::StageRun> replaced = nullptr);
Built buildStage(BuildJob job, LoadProgress* progress = nullptr);

// One job at a time on a thread of its own; the descriptor is readable while a finished job's
// result waits to be taken.
class Loader {
public:
    // Files below this size are read on the caller's thread.
    static constexpr long long kReadHere = 1 << 20;

    Loader();
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    int descriptor() const { return wake_; }
    // Whether a job was given and its result not yet taken.
    bool busy() const { return busy_; }
    void read(std::string path, std::unique_ptr<run::StageRun> replaced = nullptr);
    void build(BuildJob job);
    void seek(SeekJob job);
    // Any other work that would hold the window (the rows read again for editing); what it
    // touches, the window thread leaves alone until it is done.
    void later(std::function<void()> work);
    // A finished job's result, taken (nothing while the job runs).
    struct Done {
        std::optional<Reading> reading;
        std::optional<Built> built;
        std::optional<SeekJob> seeked;
        bool ran = false;  // later's work
    };
    std::optional<Done> take();
    // "reading 63 MB, 4 s", "checking 2,700,000 rows, 12 s", "drawing frame 190, 30 s".
    std::string progress() const;

private:
    void work();
    // The job put in its slot for the thread; without a thread, done here (`here`).
    template <typename Job, typename Here>
    void give(std::optional<Job>& slot, Job job, Here here) {
        busy_ = true;
        if (!thread_.joinable()) {
            finish(here(std::move(job)));
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            slot = std::move(job);
        }
        wanted_.notify_one();
    }
    void finish(Done done);

    std::mutex mutex_;
    std::condition_variable wanted_;
    std::optional<std::string> readJob_;
    std::unique_ptr<run::StageRun> readReplaced_;
    std::optional<BuildJob> buildJob_;
    std::optional<SeekJob> seekJob_;
    std::optional<std::function<void()>> laterJob_;
    std::optional<Done> done_;
    bool stop_ = false;
    bool busy_ = false;
    int wake_ = -1;
    std::chrono::steady_clock::time_point started_{};
    LoadProgress progress_;
    std::thread thread_;
};

}  // namespace quenlith::preview
