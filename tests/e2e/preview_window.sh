#!/usr/bin/env bash
# Starts the stage preview under a virtual X display and checks its window from outside: the
# picture is the frames tool's frame 190; a save by rename and one in place each redraw it,
# once; a deleted file keeps the picture and says so in the title; a warning marks the
# picture; a click prints the object's row; the keys; a close ends it with code 0.
set -u
. "$(dirname "$0")/xvfb.sh"
preview=$1 probe=$2 compare=$3 frames=$4 check=$5 data=$6
scratch
fail() { echo "$*"; echo "--- preview's output:"; cat "$work/out" "$work/err"; exit 1; }

sample=$(cat "$data/stage02.dat")
moved=${sample/Object,Sphere,-100,0,30/Object,Sphere,-60,40,40}
warned=${sample/Object,Box,120,-40,60,20,60/Object,Box,120,-40,60,20,6.5}
# Each stage's frame 190 as the frames tool draws it.
for stage in sample moved warned; do
  mkdir "$work/$stage"
  printf '%s\n' "${!stage}" > "$work/$stage/stage02.dat"
  (cd "$work/$stage" && "$frames" --out . --frames 190 > /dev/null) || fail "frames tool failed on $stage"
done
mkdir "$work/edit"
cp "$work/sample/stage02.dat" "$work/edit/"

# --help and --version answer without a display; no display at all is one line and code 1.
nodisplay=(timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY)
"${nodisplay[@]}" "$preview" --help > "$work/out" 2>&1 || fail "--help failed"
grep -q '^usage: quenlith-preview \[--verbose\] \[FILE\]' "$work/out" || fail "--help gave no usage"
"${nodisplay[@]}" "$preview" --version > "$work/out" 2>&1 || fail "--version failed"
grep -qx 'quenlith-preview [0-9.]*' "$work/out" || fail "--version said $(cat "$work/out")"
(cd "$work/edit" && "${nodisplay[@]}" "$preview" > "$work/out" 2>&1)
code=$?
[ $code -eq 1 ] && [ "$(wc -l < "$work/out")" = 1 ] && grep -q '^quenlith-preview: no display' "$work/out" ||
  fail "without a display: exit code $code, said: $(cat "$work/out")"

start_xvfb "$work" 1024x768x24
(cd "$work/edit" && exec "$preview" stage02.dat > "$work/out" 2> "$work/err") &
app=$!
title="edit/stage02.dat - Quenlith preview"

size=$("$probe" wait "$title" 10) || fail "no window titled $title appeared"
[ "$size" = "640 480" ] || fail "client area is $size, not 640 480"

# Waits (at most SECONDS) for the window, found by its title, to show exactly REF.
shows() {  # REF SECONDS [TITLE]
  for _ in $(seq $((${2} * 10))); do
    "$probe" shot "${3:-$title}" "$work/shot.ppm" 2>/dev/null &&
      "$compare" --exact "$1" "$work/shot.ppm" > "$work/compared" && return 0
    sleep 0.1
  done
  return 1
}
loads() { grep -c '^stage02.dat: ' "$work/out"; }  # one summary line a load

shows "$work/sample/frame-0190.png" 5 || fail "the picture is not frame 190: $(cat "$work/compared")"
[ "$(loads)" = 1 ] || fail "$(loads) loads at the start"

# Written beside and renamed over, as many editors save.
cp "$work/moved/stage02.dat" "$work/edit/.stage02.dat.swp"
mv "$work/edit/.stage02.dat.swp" "$work/edit/stage02.dat"
# For a moment the pixels the save changed are tinted: a picture that is neither frame.
tinted() {
  "$probe" shot "$title" "$work/shot.ppm" &&
    ! "$compare" --exact "$work/moved/frame-0190.png" "$work/shot.ppm" > /dev/null &&
    ! "$compare" --exact "$work/sample/frame-0190.png" "$work/shot.ppm" > /dev/null
}
poll 1 tinted || fail "what the save changed was not shown"
shows "$work/moved/frame-0190.png" 3 || fail "no redraw after a rename: $(cat "$work/compared")"
# Written in place: truncated, written, closed.
cat "$work/sample/stage02.dat" > "$work/edit/stage02.dat"
shows "$work/sample/frame-0190.png" 3 || fail "no redraw after a write in place: $(cat "$work/compared")"
sleep 0.3
[ "$(loads)" = 3 ] || fail "two saves gave $(( $(loads) - 1 )) loads"

# Deleted: the last picture stays, and the title and the terminal say why.
rm "$work/edit/stage02.dat"
gone="$title [cannot read: No such file or directory; last picture kept]"
"$probe" wait "$gone" 3 > /dev/null || fail "the title never said the file is gone"
shows "$work/sample/frame-0190.png" 1 "$gone" || fail "the picture changed when the file went: $(cat "$work/compared")"
grep -q "cannot read stage02.dat: No such file or directory; the last picture is kept" "$work/err" ||
  fail "the terminal did not say the file is gone"

# Back with a warning (a depth of 6.5): the findings are printed as the checker prints them,
# the picture is frame 190 with marks on it.
cp "$work/warned/stage02.dat" "$work/edit/stage02.dat"
"$probe" wait "$title" 3 > /dev/null || fail "the title did not come back with the file"
(cd "$work/warned" && "$check" stage02.dat > "$work/checked")
[ "$(grep -c '^stage02.dat:4: warning: ' "$work/checked")" = 1 ] || fail "the checker gave: $(cat "$work/checked")"
for _ in $(seq 30); do [ "$(loads)" = 4 ] && break; sleep 0.1; done
tail -n "$(wc -l < "$work/checked")" "$work/out" | cmp -s - "$work/checked" ||
  fail "the terminal did not get the checker's own lines: $(cat "$work/checked")"
# The marker: amber pixels below the corner's list, where the box stands.
amber() {
  "$compare" --count FFB000 80 "$1"
}
marker=0
for _ in $(seq 30); do
  "$probe" shot "$title" "$work/shot.ppm" && marker=$(amber "$work/shot.ppm")
  [ "$marker" -ge 25 ] && break
  sleep 0.1
done
[ "$marker" -ge 25 ] || fail "no marker on the warned object ($marker amber pixels)"
"$compare" --exact "$work/warned/frame-0190.png" "$work/shot.ppm" > /dev/null &&
  fail "a warning left the picture unmarked"

# F5 reads the file again by hand: one load more.
lines=$(wc -l < "$work/out")
"$probe" key "$title" F5 || fail "cannot press F5"
loaded() { [ "$(loads)" = "$1" ]; }
poll 3 loaded 5 || fail "F5 gave $(( $(loads) - 4 )) loads"
# Nothing changed: the terminal gets the summary alone, no finding again.
[ "$(wc -l < "$work/out")" = $((lines + 1)) ] && tail -n 1 "$work/out" | grep -q '^stage02.dat: 1 warning' ||
  fail "a load with nothing new printed: $(tail -n +$((lines + 1)) "$work/out")"

# The pointer on the warned box, before any click: its row in white and its warning at the
# foot; moved off every object, the foot is the stage's again.
foot() { "$probe" shot "$title" "$work/shot.ppm" && "$compare" --count FFFFFF 400 "$work/shot.ppm"; }
footHas() { [ "$(foot)" "$1" "$2" ]; }  # -gt 100, = 0
[ "$(foot)" = 0 ] || fail "white at the foot before the pointer came"
"$probe" move "$title" 590 300 || fail "cannot move the pointer"
poll 2 footHas -gt 100 || fail "no row at the foot under the pointer"
"$compare" --count FFC040 400 "$work/shot.ppm" | { read -r n; [ "$n" -gt 100 ]; } ||
  fail "no warning at the foot under the pointer"
"$probe" move "$title" 320 10 || fail "cannot move the pointer"
poll 2 footHas = 0 || fail "the row stayed at the foot with the pointer off the box"

# A click on the sphere prints its row.
"$probe" click "$title" 89 239 || fail "cannot click"
for _ in $(seq 30); do grep -q '^stage02.dat:3: ' "$work/out" && break; sleep 0.1; done
grep -qx 'stage02.dat:3: Object,Sphere,-100,0,30' "$work/out" || fail "the click printed no row of line 3"

# P writes the stage's picture beside the file: the frames tool's own frame.
"$probe" key "$title" p || fail "cannot press P"
for _ in $(seq 30); do
  cmp -s "$work/edit/stage02-frame-0190.png" "$work/warned/frame-0190.png" && break
  sleep 0.1
done
cmp -s "$work/edit/stage02-frame-0190.png" "$work/warned/frame-0190.png" || fail "P wrote no copy of frame 190"
# Space pauses, Left steps back into the banner's last frames.
"$probe" key "$title" space || fail "cannot press Space"
"$probe" wait "$title [paused at frame 190, play]" 2 > /dev/null || fail "Space did not pause"
"$probe" key "$title [paused at frame 190, play]" Left || fail "cannot press Left"
"$probe" wait "$title [paused at frame 189, play]" 2 > /dev/null || fail "Left did not step back"
"$probe" key "$title [paused at frame 189, play]" space || fail "cannot press Space"
# R replays from the fade: darkened at first, the same picture again once the banner is over.
# F1 shows the keys over the picture and takes them away again.
"$probe" move "$title" 320 10 || fail "cannot move the pointer"  # no row at the foot
sleep 0.2
"$probe" shot "$title" "$work/before.ppm" || fail "no screenshot"
"$probe" key "$title" F1 || fail "cannot press F1"
keys() { [ "$("$probe" shot "$title" "$work/shot.ppm" && "$compare" --count FFFFFF 0 "$work/shot.ppm")" -gt 500 ]; }
poll 2 keys ||
  fail "F1 showed no keys"
"$probe" key "$title" F1 || fail "cannot press F1"
unshown() { "$probe" shot "$title" "$work/shot.ppm" && cmp -s "$work/before.ppm" "$work/shot.ppm"; }
poll 2 unshown || fail "F1 again left the keys up"
"$probe" shot "$title" "$work/before.ppm" || fail "no screenshot"
"$probe" key "$title" r || fail "cannot press R"
for _ in $(seq 20); do
  "$probe" shot "$title*" "$work/shot.ppm" && ! cmp -s "$work/before.ppm" "$work/shot.ppm" && break
  sleep 0.05
done
cmp -s "$work/before.ppm" "$work/shot.ppm" && fail "R did not start the fade again"
# The title says where the replay is.
"$probe" title "$title*" | grep -Eq '\[frame [0-9]+, (fade|banner)\]$' ||
  fail "the title during the replay: $("$probe" title "$title*")"
for _ in $(seq 60); do
  "$probe" shot "$title*" "$work/shot.ppm" && cmp -s "$work/before.ppm" "$work/shot.ppm" && break
  sleep 0.1
done
cmp -s "$work/before.ppm" "$work/shot.ppm" || fail "the replay did not end in the same picture"

"$probe" close "$title" || fail "cannot close"
ended $app 1 || fail "still running a second after the close"
app=
[ $status -eq 0 ] || fail "exit code $status"
echo "preview ok: frame 190, redrawn once per save by rename and in place, keeps its picture while the file is gone, marks a warning, prints a clicked row, P, Space, Left, R, closed with exit code 0"
