// quenlith-preview [FILE]: shows a stage file (default stage02.dat) as the program draws it
// in play, redrawn on every save, with the checker's findings marked on it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "check/stage_check.h"
#include "d3dx/font_faces.h"
#include "preview/editing.h"
#include "preview/keys.h"
#include "preview/loader.h"
#include "preview/output.h"
#include "preview/reload.h"
#include "preview/session.h"
#include "run/command_line.h"
#include "run/shown_text.h"
#include "window/sdl_display.h"

namespace {

using quenlith::preview::Clock;

// The findings in the checker's own format, or why the file cannot be read.
// The first load's findings all, a later load's those new and gone since the one before (all
// with --verbose), then the summary. `told`: those lines as the loader already wrote them.
void tell(quenlith::preview::Output& output, quenlith::preview::Session& session, bool loaded,
          bool verbose, std::string* told = nullptr) {
    if (loaded) {
        std::string text = told != nullptr ? std::move(*told)
                                           : quenlith::preview::toldFindings(
                                                 session.path(), session.report(),
                                                 verbose ? nullptr : session.previousReport());
        session.forgetPrevious();
        text += quenlith::check::formatSummary(session.path(), session.report()) + '\n';
        output.out(std::move(text));
    } else {
        output.err("quenlith-preview: cannot " +
                   std::string(session.cannotLoad() ? "load " : "read ") +
                   quenlith::run::printable(session.path()) + ": " + session.problem() + "; " +
                   (session.everLoaded() ? "the last picture is kept" : "waiting for it") + "\n");
    }
}

class PreviewWindow {
public:
    bool open(std::string* why) {
        // The display the program's own window would open, by the same rules: only those the
        // environment names, none that would show nothing.
        if (!quenlith::platform::sdl::openDisplay(why)) return false;
        window_ =
            SDL_CreateWindow("Quenlith preview", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             kBackBufferWidth, kBackBufferHeight, SDL_WINDOW_SHOWN);
        if (window_ == nullptr) {
            *why = std::string("cannot create the window: ") + SDL_GetError();
            return false;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11)
            displayFd_ = ConnectionNumber(info.info.x11.display);
        return true;
    }
    ~PreviewWindow() { close(); }
    void close() {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        window_ = nullptr;
        quenlith::platform::sdl::closeDisplay();
    }
    // The descriptor the display's events arrive on, or -1 when it is not known.
    int displayFd() const { return displayFd_; }
    void setTitle(const std::string& title) {
        if (title == title_) return;
        title_ = title;
        SDL_SetWindowTitle(window_, title.c_str());
    }
    void show(const std::vector<std::uint32_t>& pixels) {
        SDL_Surface* target = SDL_GetWindowSurface(window_);
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(pixels.data()), kBackBufferWidth, kBackBufferHeight, 32,
            kBackBufferWidth * 4, SDL_PIXELFORMAT_ARGB8888);
        if (target == nullptr || source == nullptr) {
            if (source != nullptr) SDL_FreeSurface(source);
            return;
        }
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_BlitScaled(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(window_);
    }

private:
    SDL_Window* window_ = nullptr;
    int displayFd_ = -1;
    std::string title_;
};

}  // namespace

int main(int argc, char** argv) {
    // The keys' help comes from their table.
    const quenlith::run::Program program = {
        "quenlith-preview", "usage: quenlith-preview [--verbose] [FILE]\n",
        "Shows the stage FILE (default: stage02.dat here) as the program draws it in play,\n"
        "redrawn whenever it is saved, with the checker's warnings marked. In its window:\n" +
            quenlith::preview::keysHelp() +
            "Options:\n"
            "      --verbose  print every finding on each load, not only those new and gone\n"
            "  -h, --help     print this and exit\n"
            "      --version  print the version and exit\n",
        1};
    std::vector<std::string> operands;
    bool verbose = false;
    if (const auto code = quenlith::run::readCommandLine(
            program, argc, argv, {{"--verbose", nullptr, &verbose}}, &operands))
        return *code;
    const std::string path = operands.empty() ? "stage02.dat" : operands[0];
    // Output that cannot be written (a pipe to `head` that has ended) ends only the output:
    // the window goes on.
    signal(SIGPIPE, SIG_IGN);
    // Written by a thread of its own: a reader that stalls stalls nothing else.
    quenlith::preview::Output output;
    // Every load makes a device, whose worker threads are new: each would be given an
    // allocator arena of its own, and the arenas hold on to what a load left in them (200
    // saves of a 1,000-object stage grew by tens of MB). One arena keeps it to a few.
    mallopt(M_ARENA_MAX, 1);

    quenlith::d3dx::prepareFontFaces();
    quenlith::preview::FolderWatch watch(path);
    // Reads and builds each stage while the window answers.
    quenlith::preview::Loader loader;
    std::string pollsFor;
    // While the loader reads the rows for editing again, they are its own.
    bool editingAway = false;
    // The title and the terminal say when the file is polled, and why.
    auto titleOf = [&](const quenlith::preview::Session& session) {
        if (watch.polls() && watch.why() != pollsFor)
            output.err("quenlith-preview: polling " + quenlith::run::printable(path) + " " +
                       std::to_string(1000 / quenlith::preview::FolderWatch::kPollEvery.count()) +
                       " times a second: " + watch.why() + "\n");
        pollsFor = watch.polls() ? watch.why() : "";
        return session.title() + (watch.polls() ? " [polling: " + watch.why() + "]" : "") +
               (session.loading() || (loader.busy() && !editingAway)
                    ? " [loading\u2026 " + loader.progress() + "]"
                    : "");
    };
    PreviewWindow window;
    std::string why;
    if (!window.open(&why)) {
        std::fprintf(stderr, "quenlith-preview: %s\n", why.c_str());
        return 1;
    }
    quenlith::preview::Session session(path);
    // R and the arrows are taken through the loader: on a huge stage they build it anew.
    session.setSeeksAway(true);
    quenlith::preview::ReloadGate gate;
    // A file read while its writer may be at work is judged by what came meanwhile too; the
    // first reading is shown whatever it is.
    bool first = true;
    auto whole = [&](const quenlith::preview::FileStamp& read) {
        if (first) {
            gate.showing(read);
            return true;
        }
        const Clock::time_point now = Clock::now();
        watch.drain(gate, now);
        return gate.show(read, now);
    };
    bool readAgain = false;      // a save came, to be read once the loader is free
    bool editingBehind = false;  // a load was shown whose rows editing has not read yet
    loader.read(path);
    // Edits from the picture start from the file as first read; the history, from there.
    quenlith::preview::Editing editing(path);
    editing.open();
    session.setHoverNote([&](std::size_t object) {
        return editingAway ? std::string() : editing.hoverNote(session, object);
    });
    window.setTitle(titleOf(session));
    window.show(editing.shown(session));
    // What a save changed is shown for a moment after its load.
    constexpr auto kChangeShown = std::chrono::milliseconds(500);
    std::optional<Clock::time_point> changeUntil;
    // What an edit or a key did: its lines, and the findings when the file was read again
    // (with what the edit changed shown for a moment, as after a save).
    auto carry = [&](const quenlith::preview::KeyResult& result) {
        if (result.reread) {
            tell(output, session, true, verbose);
            if (session.showsChange()) changeUntil = Clock::now() + kChangeShown;
        }
        if (result.reload) gate.note(quenlith::preview::FileEvent::Written, Clock::now());
        if (!result.said.empty()) output.out(result.said + "\n");
        if (!result.failed.empty()) output.err("quenlith-preview: " + result.failed + "\n");
    };
    // An edit reads the stage again on this thread, which a load under way must finish first:
    // the headless window system serves one run at a time.
    auto editsWait = [&] {
        if (!loader.busy()) return false;
        output.err("quenlith-preview: the stage is loading: edit it once it is shown\n");
        return true;
    };
    // A load under way holds the headless window system and the stage's memory: an end asked
    // for meanwhile leaves it unjoined, at once.
    // So does an end while the output's reader holds back what is left to print: the window
    // goes at once, the output is given a moment.
    auto end = [&](int code) {
        window.close();
        const bool written = output.finish(std::chrono::seconds(2));
        if (!loader.busy() && written) return code;
        _exit(code);
    };
    // While a load is under way the title tells how far it has come, once a second.
    Clock::time_point nextProgress = Clock::now();

    // The program's pace in a replay: one frame a refresh, at 60 Hz.
    const auto framePeriod = std::chrono::microseconds(16667);
    Clock::time_point nextFrame = Clock::now();
    // The modifiers as of the event being read (SDL_GetModState is as of the batch's last).
    std::uint16_t held = SDL_GetModState();
    bool dragShown = false;  // the drag under way has taken the press's outline away
    for (;;) {
        bool redraw = false;
        // Of the pointer's moves only the last of a batch is drawn: the picture keeps up.
        std::optional<std::pair<int, int>> moved;
        auto drawMove = [&] {
            if (moved && !editingAway) {
                carry(editing.motion(session, moved->first, moved->second));
                // The object is on its way: the outline and the strip of where it stood go.
                if (editing.drag().dragging() && !dragShown) {
                    session.pick(-1, -1);
                    session.hover(-1, -1);
                    dragShown = true;
                }
            }
            if (!editing.drag().dragging()) dragShown = false;
            moved.reset();
        };
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) return end(0);
            if (event.type == SDL_WINDOWEVENT) {
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) return end(0);
                if (event.window.event == SDL_WINDOWEVENT_LEAVE) session.hover(-1, -1);
                redraw = true;  // exposed, shown, moved: the picture again costs nothing
            } else if (event.type == SDL_KEYUP) {
                held = event.key.keysym.mod;
            } else if (event.type == SDL_KEYDOWN) {
                held = event.key.keysym.mod;
                const quenlith::preview::PreviewKey* key = quenlith::preview::previewKey(
                    event.key.keysym.sym, event.key.repeat != 0, event.key.keysym.mod);
                if (key == nullptr) continue;
                if (key->edit != nullptr && editsWait()) continue;
                quenlith::preview::Pointer pointer;
                SDL_GetMouseState(&pointer.x, &pointer.y);
                drawMove();
                const quenlith::preview::KeyResult result =
                    key->edit != nullptr ? key->edit(session, editing, pointer) : key->act(session);
                if (result.quit) return end(0);
                if (result.paceAgain) nextFrame = Clock::now() + framePeriod;
                carry(result);
                redraw = true;
            } else if (event.type == SDL_MOUSEMOTION) {
                if (editing.drag().pressed())
                    moved = {event.motion.x, event.motion.y};
                else if (session.hover(event.motion.x, event.motion.y))  // before any click
                    redraw = true;
            } else if (event.type == SDL_MOUSEBUTTONDOWN &&
                       event.button.button == SDL_BUTTON_LEFT) {
                const std::optional<std::string> row = session.pick(event.button.x, event.button.y);
                if (row)
                    output.out(*row + "\n");
                else
                    output.out(quenlith::run::printable(session.path()) + ": no object at (" +
                               std::to_string(event.button.x) + ", " +
                               std::to_string(event.button.y) + ")\n");
                drawMove();
                if (!loader.busy()) carry(editing.press(session, event.button.x, event.button.y));
                redraw = true;
            } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
                moved.reset();
                if (editing.drag().pressed() && !editsWait())
                    carry(editing.release(session, event.button.x, event.button.y));
                session.hover(event.button.x, event.button.y);  // the pointer is still there
                redraw = true;
            } else if (event.type == SDL_MOUSEWHEEL) {
                const int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                  : event.wheel.y;
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                drawMove();
                if (!editsWait())
                    carry(editing.wheel(session, x, y, steps, quenlith::preview::wheelSize(held)));
                redraw = true;
            }
        }
        if (moved) {
            drawMove();
            redraw = true;
        }
        Clock::time_point now = Clock::now();
        watch.drain(gate, now);
        // The preview's own write, already shown, is not read again.
        // Whether the save is to be read is asked once the loader is done: the rows for
        // editing may be its own meanwhile.
        // A save is read at once when the loader is free, else once it is.
        auto readIfWanted = [&] {
            if (!readAgain || loader.busy()) return;
            readAgain = false;
            quenlith::preview::KeyResult dropped;
            if (editing.saved(session, &dropped)) {
                carry(dropped);
                loader.read(path, session.letGoBefore(path));
            }
        };
        if (gate.take(now)) readAgain = true;
        readIfWanted();
        if (std::optional<quenlith::preview::Loader::Done> done = loader.take()) {
            if (done->reading) {
                if (session.accept(*done->reading, whole)) {
                    // The findings' lines are written by the loader too: a big stage's
                    // millions of them would hold the window for seconds.
                    const bool all = verbose || !session.everLoaded();
                    quenlith::preview::BuildJob job = session.handOver(std::move(*done->reading));
                    job.tellFor = session.path();
                    job.toldSince = all ? nullptr : &session.report();
                    loader.build(std::move(job));
                } else if (!session.held())
                    tell(output, session, false, verbose);
                first = false;
            } else if (done->built) {
                std::string told = std::move(done->built->told);
                const bool loaded = session.adopt(std::move(*done->built));
                // The rows for editing are read again once the picture is up: a save's new
                // picture waits for nothing it does not need.
                editingBehind = editingBehind || loaded;
                tell(output, session, loaded, verbose, &told);
                if (session.showsChange()) changeUntil = Clock::now() + kChangeShown;
            } else if (done->seeked) {
                session.adoptSeek(std::move(*done->seeked));
                nextFrame = Clock::now() + framePeriod;
            } else if (done->ran) {
                editingAway = false;
                session.refresh();
            }
            redraw = true;
        }
        readIfWanted();
        if (!loader.busy()) {
            if (std::optional<quenlith::preview::SeekJob> seek = session.takeSeek()) {
                loader.seek(std::move(*seek));
                redraw = true;
            }
        }
        if (changeUntil && Clock::now() >= *changeUntil) {
            changeUntil.reset();
            session.clearChange();
            redraw = true;
        }
        if (loader.busy() && Clock::now() >= nextProgress) {
            nextProgress = Clock::now() + std::chrono::seconds(1);
            window.setTitle(titleOf(session));
        }
        now = Clock::now();
        if (session.running() && now >= nextFrame) {
            session.tick();
            nextFrame += framePeriod;
            if (nextFrame < now) nextFrame = now + framePeriod;  // fell behind: no burst
            redraw = true;
        }
        if (redraw) {
            window.setTitle(titleOf(session));
            window.show(editing.shown(session));
        }
        // The rows for editing are read again by the loader: a huge stage's take seconds.
        if (editingBehind && !loader.busy()) {
            editingBehind = false;
            editingAway = true;
            loader.later([&editing] { editing.read(); });
        }

        // Blocks until the display or the folder has something, or the next reload or frame
        // is due: at rest nothing runs.
        int timeout = -1;
        auto until = [&](Clock::time_point when) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
            const int ms = static_cast<int>(std::max<long long>(0, left + 1));
            timeout = timeout < 0 ? ms : std::min(timeout, ms);
        };
        if (gate.due()) until(*gate.due());
        if (watch.nextPoll()) until(*watch.nextPoll());
        if (session.running()) until(nextFrame);
        if (loader.busy()) until(nextProgress);
        if (changeUntil) until(*changeUntil);
        // Without the display's descriptor its events are looked for every 20 ms.
        if (window.displayFd() < 0 && (timeout < 0 || timeout > 20)) timeout = 20;
        // Events the display sent while the picture was drawn may already be read off its
        // descriptor into the client's queue (a window manager that holds a click gives its
        // press and release at once): the descriptor would then stay quiet until the next one.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) timeout = 0;
        pollfd fds[3] = {{watch.descriptor(), POLLIN, 0},
                         {loader.descriptor(), POLLIN, 0},
                         {window.displayFd(), POLLIN, 0}};
        poll(fds, window.displayFd() >= 0 ? 3 : 2, timeout);
    }
}
