#include "preview/session.h"

#include <cstdio>
#include <set>

#include "frames/png_file.h"
#include "preview/reload.h"
#include "run/shown_text.h"
#include "run/stage_file_reading.h"
#include "stage/states/construct_rules.h"

namespace quenlith::preview {

std::optional<std::size_t> PlanePicker::objectAt(int x, int y) {
    const std::vector<std::uint32_t>& all = plane();
    if (x < 0 || y < 0 || x >= kBackBufferWidth || y >= kBackBufferHeight || all.empty())
        return std::nullopt;
    const std::uint32_t id = all[static_cast<std::size_t>(y) * kBackBufferWidth + x];
    if (id == 0 || id > run_.objectCount()) return std::nullopt;
    return id - 1;
}

const std::vector<std::uint32_t>& PlanePicker::plane() {
    if (!drawn_) plane_ = run_.objectPlane();
    drawn_ = true;
    return plane_;
}

Session::Session(std::string path)
    : path_(std::move(path)),
      blank_(static_cast<std::size_t>(kBackBufferWidth) * kBackBufferHeight, kClearColour),
      text_(13) {}

Session::~Session() = default;

bool Session::reload(const std::function<bool(const FileStamp&)>& show) {
    ConstructTable table;
    ConstructReadNotes notes;
    FileStamp read;
    std::string why = readSteadily(path_, &read, [&] {
        std::string failed;
        return run::readStageFile(path_, &table, &notes, &failed) ? std::string() : failed;
    });
    held_ = false;
    if (!why.empty()) {
        problem_ = why;
        return false;
    }
    if (show && !show(read)) {
        held_ = true;
        return false;
    }
    problem_.clear();
    const int frame = paused_ && run_ != nullptr ? run_->frame() : run::kPlayFrame;
    // The checker and the run each hold the headless window system while they live: one
    // at a time.
    picker_.reset();
    run_.reset();
    {
        check::StageChecker checker;
        report_ = checker.ready() ? checker.check(table, notes) : check::Report();
    }
    // Which line each object the construct state will make comes from, by its own rule.
    objectLines_.clear();
    objectRows_.clear();
    for (std::size_t r = 0; r < table.size(); ++r) {
        const ConstructRow& row = table[r];
        const RowKindRule* kind = rowKindOf(row);
        if (kind != nullptr && kind->kind == RowKind::Object &&
            row.size() >= kObjectFieldsForShape &&
            row.size() >= objectFieldsNeeded(objectShapeOf(row))) {
            objectLines_.push_back(notes.rowLines[r]);
            objectRows_.push_back(r);
        }
    }
    run_ = std::make_unique<run::StageRun>(std::move(table));
    run_->seek(frame);
    picker_ = std::make_unique<PlanePicker>(*run_);
    picked_.reset();
    running_ = false;
    markDirty();
    return true;
}

std::string Session::title() const {
    std::string title = nameOf(path_) + " - Quenlith preview";
    if (!problem_.empty())
        title += " [cannot read: " + problem_ + (everLoaded() ? "; last picture kept]" : "]");
    if (paused_ && everLoaded()) title += " [paused at frame " + std::to_string(frame()) + "]";
    return title;
}

void Session::replay() {
    if (run_ == nullptr) return;
    run_->seek(1);
    paused_ = false;
    running_ = true;
    markDirty();
}

void Session::togglePause() {
    paused_ = !paused_;
    if (!paused_ && run_ != nullptr && run_->frame() < run::kPlayFrame) running_ = true;
}

void Session::step(int frames) {
    if (!paused_ || run_ == nullptr || frames == 0) return;
    if (frames == 1)
        run_->advance();
    else
        run_->seek(std::max(1, run_->frame() + frames));
    markDirty();
}

void Session::tick() {
    if (!running() || run_ == nullptr) return;
    run_->advance();
    // Past the banner the stage is at rest in play: nothing more to show.
    if (run_->frame() >= run::kPlayFrame) running_ = false;
    markDirty();
}

const std::vector<std::uint32_t>& Session::stagePicture() const {
    return run_ != nullptr && !run_->pixels().empty() ? run_->pixels() : blank_;
}

const std::vector<std::uint32_t>& Session::picture() {
    if (composed_) return picture_;
    picture_ = stagePicture();
    Canvas canvas{picture_.data(), kBackBufferWidth, kBackBufferHeight};
    if (run_ != nullptr && report_.warnings() > 0) {
        std::set<std::size_t> warned;
        std::vector<const check::Finding*> listed;
        for (const check::Finding& f : report_.findings) {
            if (!f.warning) continue;
            warned.insert(f.line);
            listed.push_back(&f);
        }
        for (std::size_t i = 0; i < objectLines_.size() && i < run_->objectCount(); ++i) {
            if (warned.count(objectLines_[i]) == 0) continue;
            const run::ScreenPoint at = run_->place(i);
            if (at.visible) drawMarker(canvas, at.x, at.y);
        }
        // The first warnings in the top left corner, on a shade that keeps them legible.
        const std::size_t shown = std::min(listed.size(), kListedWarnings);
        const std::size_t lines = shown + (listed.size() > shown ? 1 : 0);
        const int step = text_.lineHeight();
        if (text_.ready()) {
            canvas.fill(0, 0, kBackBufferWidth, 4 + static_cast<int>(lines) * step, 0xFF000000,
                        176);
            for (std::size_t i = 0; i < shown; ++i)
                text_.draw(canvas, 4, 2 + static_cast<int>(i) * step,
                           "line " + std::to_string(listed[i]->line) + ": " + listed[i]->text,
                           0xFFFFC040, kBackBufferWidth - 4);
            if (listed.size() > shown)
                text_.draw(
                    canvas, 4, 2 + static_cast<int>(shown) * step,
                    "and " + std::to_string(listed.size() - shown) + " more (in the terminal)",
                    0xFFFFC040, kBackBufferWidth - 4);
        }
    }
    if (picked_ && picker_ != nullptr)
        drawOutline(canvas, picker_->plane(), static_cast<std::uint32_t>(*picked_ + 1));
    composed_ = true;
    return picture_;
}

std::optional<std::string> Session::pick(int x, int y) {
    markDirty();
    picked_.reset();
    if (picker_ == nullptr) return std::nullopt;
    const std::optional<std::size_t> object = picker_->objectAt(x, y);
    if (!object || *object >= objectRows_.size()) return std::nullopt;
    picked_ = object;
    std::string row;
    for (const ConstructField& field : run_->table()[objectRows_[*object]])
        row += (row.empty() ? "" : ",") + field.text;
    return run::printable(path_) + ":" + std::to_string(objectLines_[*object]) + ": " +
           run::printableNarrow(row);
}

std::string Session::writePicture(std::string* why) {
    std::string name = nameOf(path_);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "-frame-%04d.png", frame());
    const std::string out = folderOf(path_) + "/" + name + suffix;
    const std::vector<std::uint32_t>& pixels = stagePicture();
    tools::writePng(out, pixels.data(), kBackBufferWidth, kBackBufferHeight, why);
    return out;
}

}  // namespace quenlith::preview
