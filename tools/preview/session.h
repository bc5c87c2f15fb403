// The preview of one stage file, without its window: the last good reading of the file, its
// checker report and run, the frame shown, and the picture with the preview's marks on it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "check/stage_check.h"
#include "preview/loader.h"
#include "preview/overlay.h"
#include "preview/picker.h"
#include "preview/reload.h"
#include "run/stage_run.h"
#include "stagefile/construct_table.h"

namespace quenlith::preview {

// How many warnings the picture lists in its corner, in at most how many lines (each warning
// whole); the rest are in the terminal. And how many markers carry their line number.
constexpr std::size_t kListedWarnings = 4;
constexpr std::size_t kListedLines = 8;
constexpr std::size_t kLabelledMarkers = 400;
// The height in pixels of the text drawn over the picture.
constexpr int kMarkText = 13;

// The file as a title names it: its folder's own name and its name ("a/stage02.dat"), so that
// two windows on files of one name are told apart.
std::string shownName(const std::string& path);

// The lines the terminal gets for a load after the one before: each finding that is new, in
// the checker's own form, then each that is gone, the same after "gone: "; a finding is the
// same when its line and its text are.
std::vector<std::string> changedFindings(const std::string& path, const check::Report& before,
                                         const check::Report& after);
// What the terminal gets of a load's findings, a line each with its line end: those of
// changedFindings since `before`, or all of `after` when there is none before.
std::string toldFindings(const std::string& path, const check::Report& after,
                         const check::Report* before);

// The warnings' markers (labelled, the first kLabelledMarkers) and the first warnings' list
// in the corner, on the stage's picture: the loader draws them for the frame a load shows,
// the session for any other. `plane`, when not empty, says which object each pixel shows.
void drawMarks(std::vector<std::uint32_t>& picture, const check::Report& report,
               const std::vector<std::size_t>& objectLines, const run::StageRun& run,
               const std::vector<std::uint32_t>& plane, TextPainter& text);

class Session {
public:
    explicit Session(std::string path);
    ~Session();

    // Reads the file again, again while it moves under the read. Read: unless show, given,
    // says no to the file as read (held(): a save still being written), the checker's report
    // and a new run at the frame shown (frame 190 unless paused); true. Not read, held or not
    // built: the last picture stays; false, and problem() says why. All on this thread: the
    // window's loop does the same in halves through a Loader (accept, handOver, adopt).
    bool reload(const std::function<bool(const FileStamp&)>& show = {});
    // A reading made elsewhere: true when it is to be built (handOver it); false when it was
    // not read (problem()) or is held.
    bool accept(const Reading& reading, const std::function<bool(const FileStamp&)>& show = {});
    // The accepted reading's rows, the frame shown and the run they replace, for buildStage;
    // until the built stage is adopted, the last picture is shown as it was and loading().
    BuildJob handOver(Reading reading);
    // Before a big file (Loader::kReadHere and more) is read, the run shown, let go of: the
    // last stage and the new one are then never held at once. The last picture stays as it
    // was, and until the next load is adopted no object is picked or edited.
    std::unique_ptr<run::StageRun> letGoBefore(const std::string& path);
    // The built stage shown; or, not built, the last picture kept with why on it; false then.
    bool adopt(Built built);
    bool loading() const { return loading_; }
    bool held() const { return held_; }
    const std::string& problem() const { return problem_; }
    // Whether the problem is the stage's building, after the file was read.
    bool cannotLoad() const { return cannotLoad_; }
    bool everLoaded() const { return everLoaded_; }
    const check::Report& report() const { return report_; }
    // The report of the stage shown before the last one adopted, if one was; let go of once
    // told.
    const check::Report* previousReport() const { return hadPrevious_ ? &previous_ : nullptr; }
    void forgetPrevious() {
        previous_ = check::Report();
        hadPrevious_ = false;
    }
    const std::string& path() const { return path_; }
    std::string title() const;

    // What the last load changed of the picture, at the same frame: its pixels tinted until
    // clearChange (the window's loop clears it a moment after the load).
    bool showsChange() const { return !changed_.empty(); }
    void clearChange() {
        if (changed_.empty()) return;
        changed_.clear();
        markDirty();
    }
    // F1 or ?: the keys (text, a line each) shown over the picture, or taken away.
    void toggleHelp(const std::string& text);
    bool helpShown() const { return !help_.empty(); }
    // Where the run is: "fade", "banner" or "play" (what the stage's state is), "" before.
    std::string stateName() const;
    // M: the markers and the corner's warnings hidden, or shown again.
    void toggleMarks();
    bool marks() const { return marks_; }
    // R: the run again from frame 1, at the program's pace (see tick).
    void replay();
    // Space; Left and Right (-1, +1), which step only while paused.
    void togglePause();
    void step(int frames);
    bool paused() const { return paused_; }
    // Whether frames are to come by themselves (a replay not yet in play, not paused).
    bool running() const { return running_ && !paused_; }
    // The next frame of a running replay.
    void tick();
    // R and the arrows asked of a caller that moves the run away from its thread (a huge
    // stage's replay builds it anew): they are then kept for takeSeek, which hands the run
    // over (the last picture shown as it was meanwhile, and loading()), and adoptSeek takes it
    // back at its new frame.
    void setSeeksAway(bool away) { seeksAway_ = away; }
    std::optional<SeekJob> takeSeek();
    void adoptSeek(SeekJob seek);
    // The face the picture's text is drawn in, for more text over it.
    TextPainter& textPainter() { return text_; }
    // The picture is composed again (what the hover strip's note says may have changed).
    void refresh() { markDirty(); }
    int frame() const { return run_ != nullptr ? run_->frame() : keptFrame_; }

    // The stage's picture as the program shows it, and the same with the preview's marks.
    const std::vector<std::uint32_t>& stagePicture() const;
    const std::vector<std::uint32_t>& picture();

    // A click at (x, y): the row of the object seen there, as "FILE:LINE: Object,..." escaped
    // as the checker escapes, now outlined; nothing (and no outline) where no object shows.
    std::optional<std::string> pick(int x, int y);
    // The pointer at (x, y) (off the picture: gone from the window): the object under it
    // outlined as a click outlines it, and a strip at the picture's foot with its row and
    // its warnings, whole. Returns whether that changed.
    bool hover(int x, int y);
    // The strip's text: the row as pick gives it, then each warning of its line, then what
    // the note (when one is given) says of the object; empty when the pointer is on no object.
    std::vector<std::string> hoverText() const;
    // What the strip says of an object beyond its row and warnings (why it cannot be edited).
    void setHoverNote(std::function<std::string(std::size_t object)> note) {
        hoverNote_ = std::move(note);
    }
    // Writes the stage's picture beside the file; returns the PNG's path, and *why, empty
    // unless it could not be written.
    std::string writePicture(std::string* why);

    // For editing from the picture (preview/editing.h, where these are defined): the object
    // seen at (x, y), as pick finds it; the run shown (null before the first reading); and
    // an object shown at another place, as its row moved there would show it, until the
    // next reload.
    std::optional<std::size_t> objectAt(int x, int y);
    const run::StageRun* run() const { return run_.get(); }
    void showPlaced(std::size_t object, int x, int y);

private:
    void markDirty() { composed_ = false; }
    // The run handed over, its picture and its plane kept meanwhile (handOver, takeSeek).
    void keepPicture();
    // The stage's picture changed: its marks are drawn again.
    void frameMoved();
    std::string rowOf(std::size_t object) const;

    std::string path_;
    std::string problem_;
    bool held_ = false;
    bool loading_ = false;
    bool cannotLoad_ = false;
    bool everLoaded_ = false;
    check::Report report_;
    bool warned_ = false;  // the report has a warning: counted once, not at every picture
    check::Report previous_;
    bool hadPrevious_ = false;
    std::vector<std::size_t> objectLines_;  // each stage object's line in the file
    std::vector<std::size_t> objectRows_;   // and its row in the table
    std::unique_ptr<run::StageRun> run_;
    std::unique_ptr<ObjectPicker> picker_;
    std::optional<std::size_t> picked_;
    std::optional<std::size_t> hovered_;
    std::function<std::string(std::size_t)> hoverNote_;
    int pointerX_ = -1, pointerY_ = -1;  // where the pointer was last seen
    bool paused_ = false;
    bool marks_ = true;
    std::string help_;
    std::vector<bool> changed_;  // a pixel each, empty when nothing is shown as changed
    bool running_ = false;
    bool seeksAway_ = false;
    std::optional<std::pair<int, bool>> wantedSeek_;  // the frame, and whether a replay
    std::unique_ptr<ObjectPicker> seekPicker_;        // the picker, while its run is away
    // While no run is held (a load under way, or one that failed): the last picture, as the
    // stage drew it and as it was shown, and its frame.
    std::vector<std::uint32_t> keptStage_;
    std::vector<std::uint32_t> keptShown_;  // empty when it was the stage's own (keptStage_)
    int keptFrame_ = 0;
    std::vector<std::uint32_t> picture_;  // composed, when anything is drawn over the stage
    bool composed_ = false;
    const std::vector<std::uint32_t>* shown_ = nullptr;  // what picture() gives, once composed
    std::vector<std::uint32_t> marked_;  // the stage's picture with its marks; empty: not drawn
    TextPainter text_;
};

}  // namespace quenlith::preview
