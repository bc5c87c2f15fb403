/*
 * Keeps the last good load of one stage file on show and replaces it in steps: a reading is
 * accepted, handed over as a build job together with the run it replaces, and the built stage
 * adopted. reload does these in a row; a caller may do the build elsewhere between handOver and
 * adopt, and a seek leaves and returns likewise through takeSeek and adoptSeek. While the run is
 * away run_ is null, and the kept pictures and keptFrame_ stand in for it. markDirty only forgets
 * the composed picture; the next call of picture() lays marks, tint, outlines and help over the
 * stage's pixels again.
 */
#include "preview/session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "frames/png_file.h"
#include "preview/reload.h"
#include "run/shown_text.h"
#include "stage/stage.h"
#include "stage/states/states.h"

namespace quenlith::preview {
namespace {

// Lines of text wrapped on the picture start 4 pixels in and leave room for the dots a line
// too long for the picture ends in, so that a wrapped line is never cut.
constexpr int kWrapWidth = kBackBufferWidth - 8 - 24;

// The picture shown before any stage was drawn: made only if it is ever shown.
const std::vector<std::uint32_t>& blankPicture() {
    static const std::vector<std::uint32_t> blank(
        static_cast<std::size_t>(kBackBufferWidth) * kBackBufferHeight, kClearColour);
    return blank;
}

// A picture let go of, its room too (clear() keeps that).
void release(std::vector<std::uint32_t>& picture) {
    // Swapping with an empty temporary hands the buffer to it, and it is freed at the end of the
    // statement.
    std::vector<std::uint32_t>().swap(picture);
}

}  // namespace

// An id in the plane is the object's index plus one, and 0 means no object: an id of 7 gives
// object 6. Ids past the run's objects are refused too, so a caller can use the result as an index
// into the run.
std::optional<std::size_t> PlanePicker::objectAt(int x, int y) {
    const std::vector<std::uint32_t>& all = plane();
    if (x < 0 || y < 0 || x >= kBackBufferWidth || y >= kBackBufferHeight || all.empty())
        return std::nullopt;
    const std::uint32_t id = all[static_cast<std::size_t>(y) * kBackBufferWidth + x];
    if (id == 0 || id > run_.objectCount()) return std::nullopt;
    return id - 1;
}

const std::vector<std::uint32_t>& PlanePicker::plane() {
    // The flag, not the plane's being empty, says that it was asked for: a run that gives an empty
    // plane is not asked again at every look.
    if (!drawn_) plane_ = run_.objectPlane();
    drawn_ = true;
    return plane_;
}

// The warnings must come in line order, as must objectLines, for the walk below to meet them.
// `listed` points into the report, which has to stay as it is until this returns. An empty plane
// leaves each object counted as drawn.
void drawMarks(std::vector<std::uint32_t>& picture, const check::Report& report,
               const std::vector<std::size_t>& objectLines, const run::StageRun& run,
               const std::vector<std::uint32_t>& plane, TextPainter& text) {
    // A run that kept no picture has nothing to mark.
    if (picture.size() != std::size_t{kBackBufferWidth} * kBackBufferHeight) return;
    Canvas canvas{picture.data(), kBackBufferWidth, kBackBufferHeight};
    std::vector<const check::Finding*> listed;
    for (const check::Finding& f : report.findings)
        if (f.warning) listed.push_back(&f);
    if (listed.empty()) return;
    // Which objects show a pixel in play: the others' markers are hollow.
    std::vector<bool> drawn(run.objectCount(), true);
    if (!plane.empty()) {
        drawn.assign(drawn.size(), false);
        for (const std::uint32_t id : plane)
            if (id != 0 && id <= drawn.size()) drawn[id - 1] = true;
    }
    std::size_t labels = kLabelledMarkers;
    // Objects and warnings are both in line order: walked together, each once.
    std::size_t w = 0;
    for (std::size_t i = 0; i < objectLines.size() && i < run.objectCount(); ++i) {
        while (w < listed.size() && listed[w]->line < objectLines[i]) ++w;
        if (w == listed.size()) break;
        if (listed[w]->line != objectLines[i]) continue;
        const run::ScreenPoint at = run.place(i);
        if (!at.visible) continue;
        // Outside the view: on the edge it lies beyond, with a leader to that edge.
        const int x = std::clamp(at.x, 6, kBackBufferWidth - 7);
        const int y = std::clamp(at.y, 6, kBackBufferHeight - 7);
        // An object at x = -20 gets its marker at 6 and a leader to column 0. One at x = 3 is
        // inside the picture but is moved to 6 as well, and so has a hollow marker too.
        if (x != at.x || y != at.y)
            drawLeader(canvas, x, y,
                       at.x < 0                   ? 0
                       : at.x >= kBackBufferWidth ? kBackBufferWidth - 1
                                                  : x,
                       at.y < 0                    ? 0
                       : at.y >= kBackBufferHeight ? kBackBufferHeight - 1
                                                   : y);
        drawMarker(canvas, x, y, !drawn[i] || x != at.x || y != at.y);
        if (labels > 0 && text.ready()) {
            --labels;
            const std::string line = std::to_string(objectLines[i]);
            // Left of a marker on the right edge, else right of it.
            const int left =
                x > kBackBufferWidth - 40 ? x - 6 - 8 * static_cast<int>(line.size()) : x + 6;
            // The shade counts 8 pixels a digit with one to spare on each side: a three-digit line
            // number is shaded 26 pixels wide.
            canvas.fill(left - 1, y - 7, left + 1 + 8 * static_cast<int>(line.size()), y + 7,
                        0xFF000000, 176);
            text.draw(canvas, left, y - text.lineHeight() / 2, line, 0xFFFFC040, kBackBufferWidth);
        }
    }
    // The first warnings in the top left corner, each whole, on a shade that keeps them
    // legible; as many as kListedLines hold.
    std::vector<std::string> lines;
    std::size_t shown = 0;
    for (; shown < listed.size() && shown < kListedWarnings; ++shown) {
        std::vector<std::string> its =
            text.wrap("line " + std::to_string(listed[shown]->line) + ": " + listed[shown]->text,
                      kWrapWidth, kListedLines);
        // The first warning is listed whatever room it takes; a later one only if it fits whole.
        // Three warnings of 3 lines each list two, since the third would make 9 lines of 8, and
        // "and 1 more" follows. That last line is not counted in kListedLines.
        if (shown > 0 && lines.size() + its.size() > kListedLines) break;
        for (std::string& l : its) lines.push_back(std::move(l));
    }
    if (listed.size() > shown)
        lines.push_back("and " + std::to_string(listed.size() - shown) + " more (in the terminal)");
    const int step = text.lineHeight();
    if (text.ready()) {
        canvas.fill(0, 0, kBackBufferWidth, 4 + static_cast<int>(lines.size()) * step, 0xFF000000,
                    176);
        for (std::size_t i = 0; i < lines.size(); ++i)
            text.draw(canvas, 4, 2 + static_cast<int>(i) * step, lines[i], 0xFFFFC040,
                      kBackBufferWidth);
    }
}

Session::Session(std::string path) : path_(std::move(path)), text_(kMarkText) {}

Session::~Session() = default;

bool Session::reload(const std::function<bool(const FileStamp&)>& show) {
    // The old run may be gone before the read starts, when the file is big. If the reading is then
    // refused, run_ stays null and the kept picture goes on being shown.
    Reading reading = readStage(path_, nullptr, letGoBefore(path_));
    if (!accept(reading, show)) return false;
    return adopt(buildStage(handOver(std::move(reading))));
}

// A failed read is told before show is asked, so show only sees the stamp of a file that was read.
// On a held file problem_ is left as it was.
bool Session::accept(const Reading& reading, const std::function<bool(const FileStamp&)>& show) {
    held_ = false;
    // Not built: nothing is loading (a run let go of before the read stays gone).
    loading_ = false;
    if (!reading.why.empty()) {
        problem_ = reading.why;
        // The problem is now one of reading: the title says "cannot read", and picture() paints no
        // band over the picture for it.
        cannotLoad_ = false;
        return false;
    }
    if (show && !show(reading.stamp)) {
        held_ = true;
        return false;
    }
    return true;
}

BuildJob Session::handOver(Reading reading) {
    BuildJob job;
    // Taken before run_ is moved out, though frame() would fall back on keptFrame_ when
    // letGoBefore already took it. Paused at frame 57, the new stage is built for 57; not paused,
    // for kPlayFrame, even in the middle of a replay.
    job.frame = paused_ && everLoaded_ ? frame() : run::kPlayFrame;
    job.table = std::move(reading.table);
    job.notes = std::move(reading.notes);
    job.path = path_;
    job.stamp = reading.stamp;
    // Has to come before the picker and the run go: composing the picture to keep may need both,
    // for marks and outlines. A seek still waiting was meant for the old run and is dropped with
    // it.
    keepPicture();
    picker_.reset();
    seekPicker_.reset();
    wantedSeek_.reset();
    job.replaced = std::move(run_);
    return job;
}

std::unique_ptr<run::StageRun> Session::letGoBefore(const std::string& path) {
    if (run_ == nullptr || stampOf(path).size < Loader::kReadHere) return nullptr;
    keepPicture();
    picker_.reset();
    seekPicker_.reset();
    wantedSeek_.reset();
    return std::move(run_);
}

// Called while run_ is still held. When letGoBefore has already taken the run, the second call
// from handOver finds run_ null and leaves the kept pictures and frame alone, which would
// otherwise be overwritten with a blank.
void Session::keepPicture() {
    if (run_ != nullptr) {
        // A copy, since the pixels belong to the run that is about to leave; adopt compares the
        // new stage with it.
        keptStage_ = stagePicture();
        // The picture as shown is moved, not copied; when it was the stage's own, keptStage_
        // is it.
        const std::vector<std::uint32_t>& shown = picture();
        if (&shown == &picture_)
            keptShown_ = std::move(picture_);
        else if (&shown == &marked_)
            keptShown_ = std::move(marked_);
        else
            release(keptShown_);
        keptFrame_ = run_->frame();
    }
    picked_.reset();
    hovered_.reset();
    release(picture_);
    release(marked_);
    running_ = false;
    loading_ = true;
    // shown_ may still point at picture_ or marked_, both just emptied, so the composed picture
    // must not be used again.
    markDirty();
}

// The picker is set aside rather than dropped, and while it is away picker_ is null: clicks and
// the pointer find no object until adoptSeek puts it back.
std::optional<SeekJob> Session::takeSeek() {
    if (!wantedSeek_ || run_ == nullptr) return std::nullopt;
    SeekJob job;
    job.frame = wantedSeek_->first;
    job.replay = wantedSeek_->second;
    wantedSeek_.reset();
    keepPicture();
    // Objects do not move: the plane answers at every frame (picker.h).
    seekPicker_ = std::move(picker_);
    job.run = std::move(run_);
    return job;
}

void Session::adoptSeek(SeekJob seek) {
    loading_ = false;
    markDirty();
    // A null run is how a failed seek comes back. run_ stays null, so the kept picture must not be
    // released here: it is what picture() paints the reason on.
    if (seek.run == nullptr) {
        // The last picture stays, saying why.
        seekPicker_.reset();
        problem_ = "out of memory";
        cannotLoad_ = true;
        return;
    }
    release(keptStage_);
    release(keptShown_);
    run_ = std::move(seek.run);
    picker_ = std::move(seekPicker_);
    // keepPicture stopped the ticking; only a replay starts it again. A step leaves it stopped,
    // and togglePause takes it up when the pause ends short of kPlayFrame.
    if (seek.replay) running_ = run_->frame() < run::kPlayFrame;
    hover(pointerX_, pointerY_);
}

bool Session::adopt(Built built) {
    loading_ = false;
    markDirty();
    // On failure the report, rows and lines of the last good load stay untouched, and with them
    // everLoaded_, so the next good load is still compared with the last one shown.
    if (!built.why.empty() || built.run == nullptr) {
        problem_ = built.why.empty() ? "no run" : built.why;
        cannotLoad_ = true;
        return false;
    }
    problem_.clear();
    cannotLoad_ = false;
    previous_ = std::move(report_);
    // Read before everLoaded_ is set below: the first load has no report before it, and
    // previousReport() gives null.
    hadPrevious_ = everLoaded_;
    report_ = std::move(built.report);
    warned_ = report_.warnings() > 0;
    objectLines_ = std::move(built.objectLines);
    objectRows_ = std::move(built.objectRows);
    run_ = std::move(built.run);
    // The picker refers to *run_, so it can only be made once the new run is in place.
    picker_ = std::make_unique<PlanePicker>(*run_, std::move(built.plane));
    marked_ = std::move(built.marked);
    // The pixels the save changed, where the same frame is shown again.
    changed_.clear();
    const std::vector<std::uint32_t>& now = stagePicture();
    // Must be done before keptStage_ is released. A first load has nothing kept, so the sizes
    // differ and nothing is tinted; a replay cut short at frame 50 by a build for kPlayFrame is
    // not compared either, as every moved pixel would count as a change.
    if (keptStage_.size() == now.size() && keptFrame_ == run_->frame()) {
        changed_.assign(now.size(), false);
        bool any = false;
        // Assignment binds last and from the right: the comparison is stored in changed_[p], then
        // or-ed into any.
        for (std::size_t p = 0; p < now.size(); ++p) any |= changed_[p] = now[p] != keptStage_[p];
        if (!any) changed_.clear();
    }
    release(keptStage_);
    release(keptShown_);
    everLoaded_ = true;
    hover(pointerX_, pointerY_);  // the pointer is still where it was
    return true;
}

// A build that failed after a good load reads "a/stage02.dat - Quenlith preview [cannot load: no
// run; last picture kept]". The paused part needs only everLoaded(), so it stays, with the kept
// frame, while the run is away.
std::string Session::title() const {
    std::string title = shownName(path_) + " - Quenlith preview";
    if (!problem_.empty())
        title += std::string(cannotLoad_ ? " [cannot load: " : " [cannot read: ") + problem_ +
                 (everLoaded() ? "; last picture kept]" : "]");
    // Where the run is, unless it rests in play at the frame the program is first played at.
    if (paused_ && everLoaded())
        title += " [paused at frame " + std::to_string(frame()) +
                 (stateName().empty() ? "" : ", " + stateName()) + "]";
    else if (run_ != nullptr && (running() || frame() != run::kPlayFrame))
        title += " [frame " + std::to_string(frame()) +
                 (stateName().empty() ? "" : ", " + stateName()) + "]";
    return title;
}

std::vector<std::string> changedFindings(const std::string& path, const check::Report& before,
                                         const check::Report& after) {
    // Each side in (line, text) order, then walked together once.
    auto sorted = [](const check::Report& report) {
        std::vector<const check::Finding*> all;
        all.reserve(report.findings.size());
        for (const check::Finding& f : report.findings) all.push_back(&f);
        std::sort(all.begin(), all.end(), [](const check::Finding* a, const check::Finding* b) {
            return a->line != b->line ? a->line < b->line : a->text < b->text;
        });
        return all;
    };
    const std::vector<const check::Finding*> was = sorted(before), is = sorted(after);
    std::vector<std::string> added, gone;
    std::size_t w = 0, i = 0;
    auto less = [](const check::Finding* a, const check::Finding* b) {
        return a->line != b->line ? a->line < b->line : a->text < b->text;
    };
    // Equal findings are paired off one for one, so repeats count: the same finding twice before
    // and once after gives one "gone". Either list running out sends the rest of the other to its
    // own side.
    while (w < was.size() || i < is.size()) {
        if (i == is.size() || (w < was.size() && less(was[w], is[i]))) {
            gone.push_back("gone: " + check::formatFinding(path, *was[w++]));
        } else if (w == was.size() || less(is[i], was[w])) {
            added.push_back(check::formatFinding(path, *is[i++]));
        } else {
            ++w;
            ++i;
        }
    }
    for (std::string& g : gone) added.push_back(std::move(g));
    return added;
}

std::string toldFindings(const std::string& path, const check::Report& after,
                         const check::Report* before) {
    std::string text;
    if (before == nullptr) {
        for (const check::Finding& finding : after.findings)
            text += check::formatFinding(path, finding) + '\n';
    } else {
        for (const std::string& line : changedFindings(path, *before, after)) text += line + '\n';
    }
    return text;
}

std::string shownName(const std::string& path) {
    std::string folder = folderOf(path);
    // A folder named by "." or ".." is named by what it is.
    const std::string last = nameOf(folder);
    if (last == "." || last == "..") {
        // realpath allocates the result when given a null buffer, hence the free. For
        // "stage02.dat" in /home/a the folder "." becomes "/home/a" and the title says
        // "a/stage02.dat"; if it fails, the folder is shown as written.
        if (char* real = realpath(folder.c_str(), nullptr)) {
            folder = real;
            std::free(real);
        }
    }
    const std::string name = nameOf(folder);
    if (folder == "/") return "/" + nameOf(path);
    return (name.empty() || name == "." || name == ".." ? folder : name) + "/" + nameOf(path);
}

std::string Session::stateName() const {
    if (run_ == nullptr || run_->stage() == nullptr) return "";
    // A null state is fine here: dynamic_cast of a null pointer gives null, and the name stays
    // empty.
    const auto* state = run_->stage()->state;
    if (dynamic_cast<const Stage::State_FadeIn*>(state) != nullptr) return "fade";
    if (dynamic_cast<const Stage::State_StartGame*>(state) != nullptr) return "banner";
    if (dynamic_cast<const Stage::State_Gaming*>(state) != nullptr) return "play";
    return "";
}

void Session::toggleHelp(const std::string& text) {
    help_ = help_.empty() ? text : std::string();
    markDirty();
}

// Needed after each move of the run to another frame: picture() draws the marks only when marked_
// is empty, so without this the old frame's picture would stay on show.
void Session::frameMoved() {
    marked_.clear();
    markDirty();
}

void Session::toggleMarks() {
    marks_ = !marks_;
    markDirty();
}

void Session::replay() {
    if (run_ == nullptr) return;
    if (seeksAway_) {
        // There is one slot, so a later request replaces one not yet taken. running_ is left alone
        // here; adoptSeek sets it once the run is back at frame 1.
        wantedSeek_ = {1, true};
        paused_ = false;
        return;
    }
    run_->seek(1);
    paused_ = false;
    running_ = true;
    frameMoved();
}

void Session::togglePause() {
    paused_ = !paused_;
    // running_ outlives a pause, but a run that had come to rest and was then stepped back needs
    // it set again: paused at kPlayFrame and stepped back by one, it plays that last frame when
    // the pause ends.
    if (!paused_ && run_ != nullptr && run_->frame() < run::kPlayFrame) running_ = true;
}

void Session::step(int frames) {
    if (!paused_ || run_ == nullptr || frames == 0) return;
    if (seeksAway_) {
        wantedSeek_ = {std::max(1, run_->frame() + frames), false};
        return;
    }
    // A single step forward just advances the run; any other goes through seek, held at frame 1 or
    // later: -1 at frame 1 stays at 1.
    if (frames == 1)
        run_->advance();
    else
        run_->seek(std::max(1, run_->frame() + frames));
    frameMoved();
}

void Session::tick() {
    if (!running() || run_ == nullptr) return;
    run_->advance();
    // Past the banner the stage is at rest in play: nothing more to show.
    if (run_->frame() >= run::kPlayFrame) running_ = false;
    frameMoved();
}

// The reference is into the run, the kept copy or the shared blank, so it must not be held across
// a seek, a handover or an adopt. A run that kept no pixels shows the blank.
const std::vector<std::uint32_t>& Session::stagePicture() const {
    if (run_ == nullptr && !keptStage_.empty()) return keptStage_;
    return run_ != nullptr && !run_->pixels().empty() ? run_->pixels() : blankPicture();
}

const std::vector<std::uint32_t>& Session::picture() {
    if (composed_) return *shown_;
    composed_ = true;
    if (run_ == nullptr) {
        // Kept as it was shown; a stage that could not be built says so on it.
        shown_ = keptShown_.empty() ? &stagePicture() : &keptShown_;
        if (cannotLoad_ && text_.ready()) {
            // The band is painted on a copy, so keptShown_ stays as it was and composing again
            // does not lay one band over another.
            picture_ = *shown_;
            shown_ = &picture_;
            Canvas canvas{picture_.data(), kBackBufferWidth, kBackBufferHeight};
            const int top = kBackBufferHeight - text_.lineHeight() - 4;
            canvas.fill(0, top, kBackBufferWidth, kBackBufferHeight, 0xFF000000, 176);
            text_.draw(canvas, 4, top + 2,
                       "cannot load " + run::printable(nameOf(path_)) + ": " + problem_ +
                           (everLoaded_ ? "; the last picture is kept" : ""),
                       0xFFFF6060, kBackBufferWidth - 4);
        } else {
            release(picture_);
        }
        return *shown_;
    }
    shown_ = &stagePicture();
    if (marks_ && warned_) {
        // The marks change only with the frame: drawn once for it (by the loader, for the
        // frame a load shows), not at every move of the pointer.
        if (marked_.empty()) {
            marked_ = stagePicture();
            const std::vector<std::uint32_t> none;
            drawMarks(marked_, report_, objectLines_, *run_,
                      picker_ != nullptr ? picker_->plane() : none, text_);
        }
        shown_ = &marked_;
    }
    // Nothing over it: the picture is shown as it is, not copied.
    const bool tinted = marks_ && changed_.size() == shown_->size();
    if (!tinted && (picker_ == nullptr || (!picked_ && !hovered_)) &&
        (help_.empty() || !text_.ready())) {
        release(picture_);
        return *shown_;
    }
    // Tint, outlines and text go on a copy; painted straight on marked_ or the run's pixels, they
    // would still be there after the pointer moved on.
    picture_ = *shown_;
    shown_ = &picture_;
    Canvas canvas{picture_.data(), kBackBufferWidth, kBackBufferHeight};
    if (tinted)
        for (std::size_t p = 0; p < picture_.size(); ++p)
            if (changed_[p])
                canvas.blend(static_cast<int>(p % kBackBufferWidth),
                             static_cast<int>(p / kBackBufferWidth), 0xFFFF00FF, 112);
    // Plus one turns the object's index back into its id in the plane, where 0 is no object.
    if (picked_ && picker_ != nullptr)
        drawOutline(canvas, picker_->plane(), static_cast<std::uint32_t>(*picked_ + 1));
    if (hovered_ && picker_ != nullptr) {
        if (hovered_ != picked_)
            drawOutline(canvas, picker_->plane(), static_cast<std::uint32_t>(*hovered_ + 1));
        // The row and its warnings at the foot, each whole, on the same shade as the list.
        std::vector<std::string> lines;
        for (const std::string& text : hoverText())
            for (std::string& line : text_.wrap(text, kWrapWidth)) lines.push_back(std::move(line));
        if (text_.ready() && !lines.empty()) {
            const int step = text_.lineHeight();
            const int top = kBackBufferHeight - 4 - static_cast<int>(lines.size()) * step;
            canvas.fill(0, top, kBackBufferWidth, kBackBufferHeight, 0xFF000000, 176);
            for (std::size_t i = 0; i < lines.size(); ++i)
                text_.draw(canvas, 4, top + 2 + static_cast<int>(i) * step, lines[i],
                           i == 0 ? 0xFFFFFFFF : 0xFFFFC040, kBackBufferWidth);
        }
    }
    if (!help_.empty() && text_.ready()) {
        // The keys over the middle of the picture, until the key is pressed again.
        std::vector<std::string> lines;
        // A line end closes a line and does not open one: "a\nb\n" gives two lines, while an empty
        // line in the middle is kept.
        for (std::size_t at = 0; at < help_.size();) {
            const std::size_t end = help_.find('\n', at);
            lines.push_back(help_.substr(at, end == std::string::npos ? end : end - at));
            at = end == std::string::npos ? help_.size() : end + 1;
        }
        const int step = text_.lineHeight();
        const int height = static_cast<int>(lines.size()) * step + 8;
        const int top = std::max(0, (kBackBufferHeight - height) / 2);
        canvas.fill(40, top, kBackBufferWidth - 40, top + height, 0xFF000000, 208);
        for (std::size_t i = 0; i < lines.size(); ++i)
            text_.draw(canvas, 52, top + 4 + static_cast<int>(i) * step, lines[i], 0xFFFFFFFF,
                       kBackBufferWidth - 44);
    }
    return picture_;
}

std::optional<std::string> Session::pick(int x, int y) {
    markDirty();
    picked_.reset();
    if (picker_ == nullptr) return std::nullopt;
    const std::optional<std::size_t> object = picker_->objectAt(x, y);
    // rowOf indexes the rows and lines without a check, so an object without a row has to be
    // stopped here; hover does the same.
    if (!object || *object >= objectRows_.size()) return std::nullopt;
    picked_ = object;
    return rowOf(*object);
}

std::string Session::rowOf(std::size_t object) const {
    std::string row;
    for (const ConstructField& field : run_->table()[objectRows_[object]])
        row += (row.empty() ? "" : ",") + field.text;
    return run::printable(path_) + ":" + std::to_string(objectLines_[object]) + ": " +
           run::printableNarrow(row);
}

// The pointer's place is stored even with no picker, so that adopt and adoptSeek can find the
// object under it again without a mouse move. Moving within one object returns false and leaves
// the composed picture in use.
bool Session::hover(int x, int y) {
    pointerX_ = x;
    pointerY_ = y;
    std::optional<std::size_t> object;
    if (picker_ != nullptr) object = picker_->objectAt(x, y);
    if (object && *object >= objectRows_.size()) object.reset();
    if (object == hovered_) return false;
    hovered_ = object;
    markDirty();
    return true;
}

std::vector<std::string> Session::hoverText() const {
    std::vector<std::string> lines;
    if (!hovered_ || run_ == nullptr) return lines;
    lines.push_back(rowOf(*hovered_));
    for (const check::Finding& f : report_.findings)
        if (f.warning && f.line == objectLines_[*hovered_]) lines.push_back("warning: " + f.text);
    // Asked each time the strip is composed, not once for each object; a caller whose answer
    // changes calls refresh().
    if (hoverNote_) {
        std::string note = hoverNote_(*hovered_);
        if (!note.empty()) lines.push_back(std::move(note));
    }
    return lines;
}

std::string Session::writePicture(std::string* why) {
    std::string name = nameOf(path_);
    const std::size_t dot = name.find_last_of('.');
    // Only a dot past the first character ends the name: "stage02.dat" at frame 190 gives
    // "stage02-frame-0190.png", and a name like ".dat" is kept whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "-frame-%04d.png", frame());
    const std::string out = folderOf(path_) + "/" + name + suffix;
    // The picture without marks or outlines. With the run away it is the kept one, and frame() in
    // the name is then the kept frame, so the two agree.
    const std::vector<std::uint32_t>& pixels = stagePicture();
    tools::writePng(out, pixels.data(), kBackBufferWidth, kBackBufferHeight, why);
    return out;
}

}  // namespace quenlith::preview
