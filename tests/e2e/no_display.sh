#!/usr/bin/env bash
# Without a usable display the program says so in one line on stderr, naming what it tried,
# and exits with 1 instead of running unseen; SDL's off-screen drivers count as no display.
# A dead display beside a live one does not keep it from running on the live one.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2
scratch
dead=99
while [ -e /tmp/.X11-unix/X$dead ]; do dead=$((dead + 1)); done

expect_one_line() {  # WHAT PATTERN ENV...
  local what=$1 pattern=$2; shift 2
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work" "$@" \
     timeout 10 "$program") 2> "$work/err"
  local code=$?
  [ $code -eq 1 ] || { echo "$what: exit code $code, not 1; stderr: $(head -c 300 "$work/err")"; exit 1; }
  [ "$(wc -l < "$work/err")" -eq 1 ] || { echo "$what: stderr is not one line: $(cat "$work/err")"; exit 1; }
  grep -qF -- "$pattern" "$work/err" || { echo "$what: stderr says: $(cat "$work/err")"; exit 1; }
}

expect_one_line "no display at all" "no display"
for driver in offscreen dummy; do
  expect_one_line "driver $driver" "SDL_VIDEODRIVER=$driver (SDL's \"$driver\" driver shows no window)" SDL_VIDEODRIVER=$driver
done
expect_one_line "a dead X display" "cannot open display \":$dead\"" DISPLAY=:$dead
expect_one_line "a missing Wayland socket" "cannot open Wayland display \"absent-0\" (no socket $work/absent-0)" \
  WAYLAND_DISPLAY=absent-0
expect_one_line "both dead" "cannot open display \":$dead\"; cannot open Wayland display \"absent-0\"" \
  DISPLAY=:$dead WAYLAND_DISPLAY=absent-0

# A live X display beside a missing Wayland socket: the program runs on X, and says nothing.
printf 'StageName,Live\n' > "$work/stage02.dat"
start_xvfb "$work" 800x600x24
(cd "$work" && exec env WAYLAND_DISPLAY=absent-0 XDG_RUNTIME_DIR="$work" "$program") 2> "$work/err" &
app=$!
"$probe" wait Quenlith 10 > /dev/null || { echo "live X beside dead Wayland: no window; stderr: $(cat "$work/err")"; exit 1; }
kill $app
ended $app 2 || { echo "live X beside dead Wayland: still running 2 s after SIGTERM; stderr: $(cat "$work/err")"; exit 1; }
app=
[ -s "$work/err" ] && { echo "live X beside dead Wayland: stderr says: $(cat "$work/err")"; exit 1; }
echo "no display: one line on stderr naming what was tried, exit code 1; a live display beside a dead one is used"
