#!/usr/bin/env bash
# The stage preview under a virtual X display, followed through the saves an author makes
# beyond a plain one: the window and the terminal show only whole saves (a file emptied by the
# shell long before its first write, a writer that pauses half-way, saves a few milliseconds
# apart, a writer that never closes the file, whose file is shown once it has settled); a
# stage file reached through a chain of links follows its target's saves and a link pointed
# elsewhere; a folder deleted and made again brings the picture back with the file.
set -u
. "$(dirname "$0")/xvfb.sh"
preview=$1 probe=$2 compare=$3 frames=$4 check=$5 data=$6
scratch
title="stage02.dat - Quenlith preview"

sample=$(cat "$data/stage02.dat")
moved=${sample/Object,Sphere,-100,0,30/Object,Sphere,-60,40,40}
other=${sample/Object,Box,120,-40,60,20,60/Object,Box,-120,100,60,20,60}
sphere=$(printf '%s\n' "$sample" | head -n 3)  # the stage cut after its first object
# Each stage's frame 190 as the frames tool draws it, and the checker's summary of it.
stage_frames sample moved other sphere || fail "the frames tool failed"
for stage in sample moved other sphere; do
  (cd "$work/$stage" && "$check" stage02.dat | tail -n 1 | cut -d ' ' -f 2- > summary)
done
start_xvfb "$work" 1024x768x24

# Starts the preview on PATH (from $work), its terminal in $out and $err, and waits for the
# window to show frame 190 of STAGE.
start() {  # PATH STAGE
  stop_program
  out=$work/out.$2 err=$work/err.$2 file=$1
  title="$(basename "$(dirname "$1")")/stage02.dat - Quenlith preview"
  (cd "$work" && exec "$preview" "$1" > "$out" 2> "$err") &
  app=$!
  "$probe" wait "$title" 10 > /dev/null || fail "no window titled $title appeared"
  shows "$2" 10 || fail "the picture at the start is not $2's frame 190: $seen"
}
shows() { wait_for_frame "$2" "$probe" "$compare" "$work/$1/frame-0190.png" "$title"; }
# The window goes on showing STAGE's frame 190 for SECONDS: looked at every 50 ms.
stays() {  # STAGE SECONDS
  local end=$(($(date +%s%N) + $(awk -v s="$2" 'BEGIN { print int(s * 1e9) }')))
  while [ "$(date +%s%N)" -lt $end ]; do
    "$probe" shot "$title" "$work/stays.ppm" 2> /dev/null &&
      ! "$compare" --exact "$work/$1/frame-0190.png" "$work/stays.ppm" > /dev/null &&
      fail "the window showed something other than $1 (a save not yet whole?): $3"
    sleep 0.05
  done
}
loads() { grep -c "^$file: " "$out"; }  # one summary line a load
# The summaries printed since the Nth load are those of STAGE..., in order.
printed() {  # N STAGE...
  local n=$1 s want=""
  shift
  for s in "$@"; do want+="$file: $(cat "$work/$s/summary")"$'\n'; done
  [ "$(grep "^$file: " "$out" | tail -n +$((n + 1)))"$'\n' = "$want" ]
}

# Whole saves only.
mkdir "$work/edit"
cp "$work/sample/stage02.dat" "$work/edit/"
start edit/stage02.dat sample
# `generator > stage02.dat`, the generator's first write 600 ms after the shell emptied it.
n=$(loads)
(sleep 0.6 && printf '%s\n' "$moved") > "$work/edit/stage02.dat" &
stays sample 0.5 "emptied, the first write to come"
wait $!
shows moved 3 || fail "no redraw after the generator closed the file: $seen"
sleep 0.3
printed "$n" moved || fail "an emptied file gave other loads than the whole save's"
# A writer that pauses 600 ms half-way, the file open.
n=$(loads)
{ printf '%s\n' "$sample" | head -c 50 && sleep 0.6 && printf '%s\n' "$sample" | tail -c +51; } > "$work/edit/stage02.dat" &
stays moved 0.5 "half written, the rest to come"
wait $!
shows sample 3 || fail "no redraw after the half-way pause: $seen"
sleep 0.3
printed "$n" sample || fail "a save with a pause half-way gave other loads than the whole save's"
# Saves in place a few milliseconds apart: every load is of a whole save.
n=$(loads)
for i in $(seq 40); do
  printf '%s\n' "$moved" > "$work/edit/stage02.dat"
  sleep 0.00$((i % 9 + 1))
  printf '%s\n' "$sample" > "$work/edit/stage02.dat"
  sleep 0.0$((i % 3 + 1))
done
shows sample 3 || fail "the last of the quick saves is not shown: $seen"
sleep 0.3
[ "$(grep "^$file: " "$out" | tail -n +$((n + 1)) | grep -cv -e "$(cat "$work/sample/summary")" -e "$(cat "$work/moved/summary")")" = 0 ] ||
  fail "saves a few milliseconds apart loaded a file that was not whole"
# A writer that keeps the file open: what it wrote is shown once it has been left alone a while.
n=$(loads)
exec 3> "$work/edit/stage02.dat"
printf '%s\n' "$sphere" >&3
stays sample 1 "a shorter file still open for writing"
shows sphere 4 || fail "a file left unchanged under a writer that keeps it open was never shown: $seen"
exec 3>&-
sleep 0.3
[ "$(loads)" -gt "$n" ] && [ "$(grep "^$file: " "$out" | tail -n +$((n + 1)) | sort -u)" = "$file: $(cat "$work/sphere/summary")" ] ||
  fail "a file held open gave other loads than of what it holds"

# A deleted folder made again: the title says the file is gone, and the picture comes back
# with the file.
printf '%s\n' "$sample" > "$work/edit/stage02.dat"
shows sample 3 || fail "no redraw of the sample: $seen"
rm -r "$work/edit"
"$probe" wait "$title [cannot read: No such file or directory; last picture kept]" 3 > /dev/null ||
  fail "the title never said the file is gone"
mkdir "$work/edit"
printf '%s\n' "$other" > "$work/edit/stage02.dat"
shows other 3 || fail "the picture did not come back with a folder made again: $seen"
"$probe" wait "$title" 3 > /dev/null || fail "the title did not come back with the folder"
# Folders two deep, gone and made again by mkdir -p.
mkdir -p "$work/deep/er"
printf '%s\n' "$sample" > "$work/deep/er/stage02.dat"
start deep/er/stage02.dat sample
rm -r "$work/deep"
"$probe" wait "$title [cannot read: No such file or directory; last picture kept]" 3 > /dev/null ||
  fail "the title never said the file is gone with its folders"
mkdir -p "$work/deep/er"
printf '%s\n' "$moved" > "$work/deep/er/stage02.dat"
shows moved 3 || fail "the picture did not come back with folders made again: $seen"

# A chain of links: stage02.dat -> mid.dat -> a target in a folder of its own.
mkdir -p "$work/links" "$work/targets/a" "$work/targets/b"
printf '%s\n' "$sample" > "$work/targets/a/stage.dat"
printf '%s\n' "$moved" > "$work/targets/b/stage.dat"
ln -s ../targets/a/stage.dat "$work/links/mid.dat"
ln -s mid.dat "$work/links/stage02.dat"
start links/stage02.dat sample
printf '%s\n' "$other" > "$work/targets/a/stage.dat"
shows other 3 || fail "no redraw after the link's target was written in place: $seen"
printf '%s\n' "$sample" > "$work/targets/a/.stage.dat.new"
mv "$work/targets/a/.stage.dat.new" "$work/targets/a/stage.dat"
shows sample 3 || fail "no redraw after the link's target was renamed over: $seen"
# Pointed elsewhere, the link leads to the other target, whose saves are then followed.
ln -sfn ../targets/b/stage.dat "$work/links/mid.dat"
shows moved 3 || fail "no redraw after the link was pointed elsewhere: $seen"
n=$(loads)
printf '%s\n' "$other" > "$work/targets/a/stage.dat"
sleep 0.5
[ "$(loads)" = "$n" ] || fail "a save of the target the link no longer leads to was loaded"
printf '%s\n' "$sample" > "$work/targets/b/stage.dat"
shows sample 3 || fail "no redraw after the new target was written: $seen"
# The target's folders deleted and made again.
rm -r "$work/targets"
"$probe" wait "$title [cannot read: No such file or directory; last picture kept]" 3 > /dev/null ||
  fail "the title never said the link's target is gone"
mkdir -p "$work/targets/b"
printf '%s\n' "$other" > "$work/targets/b/stage.dat"
shows other 3 || fail "the picture did not come back with the target's folders: $seen"

closes "$probe" "$title" || fail "$seen"
echo "preview saves ok: only whole saves shown (emptied first, paused half-way, quick in place, held open until settled), through a chain of links and one pointed elsewhere, back with folders made again"
