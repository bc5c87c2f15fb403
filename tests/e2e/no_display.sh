#!/usr/bin/env bash
# Without any display the program says so on stderr and exits with 1 instead of running
# unseen; SDL's off-screen drivers count as no display.
set -u
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for driver in "" offscreen dummy; do
  (cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER="$driver" timeout 10 "$program") 2> "$work/err"
  code=$?
  [ $code -eq 1 ] || { echo "driver '$driver': exit code $code, not 1"; exit 1; }
  grep -q "no display" "$work/err" || { echo "driver '$driver': stderr says: $(cat "$work/err")"; exit 1; }
  [ "$(wc -l < "$work/err")" -eq 1 ] || { echo "more than one line on stderr"; exit 1; }
done
echo "no display: one line on stderr, exit code 1"
