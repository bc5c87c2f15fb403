#include "preview/loader.h"

#include <malloc.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <system_error>

#include "preview/session.h"
#include "run/stage_file_reading.h"
#include "stage/states/construct_rules.h"

namespace quenlith::preview {

Reading readStage(const std::string& path, LoadProgress* progress,
                  std::unique_ptr<run::StageRun> replaced) {
    if (replaced != nullptr) {
        replaced.reset();
        malloc_trim(0);
    }
    Reading reading;
    if (progress != nullptr) {
        progress->bytes = static_cast<long long>(stampOf(path).size);
        progress->step = kLoadReading;
    }
    try {
        reading.why = readSteadily(path, &reading.stamp, [&] {
            std::string failed;
            return run::readStageFile(path, &reading.table, &reading.notes, &failed) ? std::string()
                                                                                     : failed;
        });
    } catch (const std::bad_alloc&) {
        reading.why = "out of memory";
    }
    if (!reading.why.empty()) {
        reading.table = ConstructTable();
        reading.notes = ConstructReadNotes();
    }
    return reading;
}

Built buildStage(BuildJob job, LoadProgress* progress) {
    Built built;
    job.replaced.reset();
    // The last stage's meshes, buffers and rows went back to the allocator in many small
    // pieces: given back to the system.
    malloc_trim(0);
    try {
        if (progress != nullptr) {
            progress->rows = job.table.size();
            progress->step = kLoadChecking;
        }
        // Which line each object the construct state will make comes from, by its own rule.
        for (std::size_t r = 0; r < job.table.size(); ++r) {
            const ConstructRow& row = job.table[r];
            const RowKindRule* kind = rowKindOf(row);
            if (kind != nullptr && kind->kind == RowKind::Object &&
                row.size() >= kObjectFieldsForShape &&
                row.size() >= objectFieldsNeeded(objectShapeOf(row))) {
                built.objectLines.push_back(job.notes.rowLines[r]);
                built.objectRows.push_back(r);
            }
        }
        // The checker takes the rows for its own run, and so does the stage a run builds. A
        // copy of a big file's rows for either would hold them twice (for 64 MB of line feeds,
        // twice the program's memory): each is handed the rows themselves, and the file,
        // unchanged since, is read again for the next, and once more for the rows the run
        // keeps (for the rows clicked, and R).
        const bool readAgain = !job.path.empty() && job.stamp.size >= Loader::kReadHere;
        std::string changed;
        auto again = [&](ConstructTable* rows) {
            ConstructReadNotes notes;
            *rows = ConstructTable();
            if (!run::readStageFile(job.path, rows, &notes, &changed)) return false;
            if (stampOf(job.path).sameFile(job.stamp)) return true;
            changed = "it changed while it was loaded";
            return false;
        };
        // The checker and the run each hold the headless window system while they live: one
        // at a time.
        {
            check::StageChecker checker;
            if (checker.ready())
                built.report = readAgain ? checker.check(std::move(job.table), job.notes)
                                         : checker.check(job.table, job.notes);
        }
        job.notes = ConstructReadNotes();
        if (readAgain && !again(&job.table)) {
            built = Built();
            built.why = changed;
            if (progress != nullptr) progress->step = kLoadIdle;
            return built;
        }
        if (job.tellFor) built.told = toldFindings(*job.tellFor, built.report, job.toldSince);
        if (progress != nullptr) {
            progress->frame = job.frame;
            progress->step = kLoadDrawing;
        }
        built.run = std::make_unique<run::StageRun>(std::move(job.table));
        // At the play frame one drawing gives the picture and which object each pixel shows.
        if (job.frame == run::kPlayFrame) {
            run::PlayFrame play = readAgain ? built.run->seekPlayOnce(run::StageRun::Picture::Kept)
                                            : built.run->seekPlay();
            ConstructTable kept;
            if (readAgain && !again(&kept)) {
                built = Built();
                built.why = changed;
                if (progress != nullptr) progress->step = kLoadIdle;
                return built;
            }
            if (readAgain) built.run->setTable(std::move(kept));
            if (play.drawn) {
                built.plane.resize(play.objects.size());
                for (std::size_t p = 0; p < play.objects.size(); ++p)
                    built.plane[p] = play.objects[p] == run::kNoObject
                                         ? 0
                                         : static_cast<std::uint32_t>(play.objects[p] + 1);
                // The plane as the play frame gave it is let go of before the marks' picture
                // and face are made beside the one kept.
                play = run::PlayFrame();
                // Its marks too: for millions of warnings they take seconds.
                if (built.report.warnings() > 0) {
                    built.marked = built.run->pixels();
                    TextPainter text(kMarkText);
                    drawMarks(built.marked, built.report, built.objectLines, *built.run,
                              built.plane, text);
                }
            }
        } else {
            built.run->seek(job.frame);
        }
    } catch (const std::bad_alloc&) {
        built = Built();
        built.why = "out of memory";
        malloc_trim(0);
    }
    if (progress != nullptr) progress->step = kLoadIdle;
    return built;
}

SeekJob seekRun(SeekJob job, LoadProgress* progress) {
    if (progress != nullptr) {
        progress->frame = job.frame;
        progress->step = kLoadDrawing;
    }
    try {
        if (job.run != nullptr && job.frame == job.run->frame() + 1)
            job.run->advance();
        else if (job.run != nullptr)
            job.run->seek(job.frame);
    } catch (const std::bad_alloc&) {
        job.run.reset();
        malloc_trim(0);
    }
    if (progress != nullptr) progress->step = kLoadIdle;
    return job;
}

Loader::Loader() {
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    try {
        thread_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
        // No thread to be had (a process limit): each job is done when it is given.
    }
}

Loader::~Loader() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wanted_.notify_one();
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) close(wake_);
}

void Loader::read(std::string path, std::unique_ptr<run::StageRun> replaced) {
    busy_ = true;
    // A load's time counts from its reading.
    started_ = std::chrono::steady_clock::now();
    progress_.step = kLoadReading;
    // A small file is read here at once: the two wake-ups a job on the thread costs weigh
    // more than its read, and the window waits only for the build.
    const off_t size = stampOf(path).size;
    if (!thread_.joinable() || (replaced == nullptr && size > 0 && size < kReadHere)) {
        Done done;
        done.reading = readStage(path, &progress_, std::move(replaced));
        finish(std::move(done));
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        readJob_ = std::move(path);
        readReplaced_ = std::move(replaced);
    }
    wanted_.notify_one();
}

void Loader::build(BuildJob job) {
    progress_.rows = job.table.size();
    progress_.step = kLoadChecking;
    give(buildJob_, std::move(job), [this](BuildJob j) {
        Done done;
        done.built = buildStage(std::move(j), &progress_);
        return done;
    });
}

void Loader::seek(SeekJob job) {
    started_ = std::chrono::steady_clock::now();
    progress_.frame = job.frame;
    progress_.step = kLoadDrawing;
    give(seekJob_, std::move(job), [this](SeekJob j) {
        Done done;
        done.seeked = seekRun(std::move(j), &progress_);
        return done;
    });
}

void Loader::later(std::function<void()> work) {
    give(laterJob_, std::move(work), [](std::function<void()> j) {
        j();
        Done done;
        done.ran = true;
        return done;
    });
}

void Loader::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wanted_.wait(lock, [&] { return stop_ || readJob_ || buildJob_ || seekJob_ || laterJob_; });
        if (stop_) return;
        Done done;
        if (readJob_) {
            const std::string path = std::move(*readJob_);
            readJob_.reset();
            std::unique_ptr<run::StageRun> replaced = std::move(readReplaced_);
            lock.unlock();
            done.reading = readStage(path, &progress_, std::move(replaced));
        } else if (buildJob_) {
            BuildJob job = std::move(*buildJob_);
            buildJob_.reset();
            lock.unlock();
            done.built = buildStage(std::move(job), &progress_);
        } else if (seekJob_) {
            SeekJob job = std::move(*seekJob_);
            seekJob_.reset();
            lock.unlock();
            done.seeked = seekRun(std::move(job), &progress_);
        } else {
            std::function<void()> job = std::move(*laterJob_);
            laterJob_.reset();
            lock.unlock();
            job();
            done.ran = true;
        }
        finish(std::move(done));
        lock.lock();
    }
}

void Loader::finish(Done done) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_ = std::move(done);
    }
    progress_.step = kLoadIdle;
    const std::uint64_t one = 1;
    if (wake_ >= 0 && write(wake_, &one, sizeof(one)) < 0) {
        // Already readable: the count only grows.
    }
}

std::optional<Loader::Done> Loader::take() {
    std::optional<Done> done;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        done.swap(done_);
    }
    if (!done) return done;
    std::uint64_t count = 0;
    if (wake_ >= 0 && ::read(wake_, &count, sizeof(count)) < 0) {
        // Nothing was waiting on it.
    }
    busy_ = false;
    return done;
}

std::string Loader::progress() const {
    // Thousands apart, as the terminal's summary is read.
    auto grouped = [](unsigned long long n) {
        std::string digits = std::to_string(n), out;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
            out += digits[i];
        }
        return out;
    };
    std::string what;
    switch (progress_.step.load()) {
        case kLoadReading:
            what = "reading " + grouped(static_cast<unsigned long long>(progress_.bytes.load())) +
                   " bytes";
            break;
        case kLoadChecking:
            what = "checking " + grouped(progress_.rows.load()) + " rows";
            break;
        case kLoadDrawing:
            what = "drawing frame " + std::to_string(progress_.frame.load());
            break;
        default:
            what = "done";
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - started_)
                             .count();
    return what + ", " + std::to_string(seconds) + " s";
}

}  // namespace quenlith::preview
