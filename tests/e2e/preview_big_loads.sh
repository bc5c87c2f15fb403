#!/usr/bin/env bash
# A big stage is loaded away from the preview's window: while a million boxes are read and
# checked, the title says how far the load has come, the last picture stays, keys act on it at
# once, and Escape or a close ends the preview within a second with code 0. A reload that runs
# out of memory (1.6 million boxes under a 1 GiB address-space cap) keeps the last picture and
# says so on it and on the terminal; the preview goes on and a close ends it with code 0.
set -u
. "$(dirname "$0")/xvfb.sh"
preview=$1 probe=$2 compare=$3 frames=$4 data=$5
scratch
start_xvfb "$work"
out=$work/out err=$work/err
sample=$(cat "$data/stage02.dat")
stage_frames sample || fail "the frames tool failed"
mkdir "$work/edit"
title="edit/stage02.dat - Quenlith preview"
# N small boxes, written beside the stage.
boxes() {  # N FILE
  awk -v n="$1" 'BEGIN { print "StageName,Big"; srand(1)
    for (i = 0; i < n; i++) printf "Object,Box,%d,%d,%d,%d,%d\n", int(rand() * 300) - 150,
      int(rand() * 220) - 110, 1 + int(rand() * 9), 1 + int(rand() * 9), 1 + int(rand() * 9) }' > "$2"
}
boxes 1000000 "$work/big.dat"
boxes 1600000 "$work/huge.dat"
saved() { mv "$work/edit/new.dat" "$work/edit/stage02.dat"; }  # as an editor's rename does
start() {  # [COMMAND PREFIX...]
  cp "$work/sample/stage02.dat" "$work/edit/stage02.dat"
  (cd "$work/edit" && exec "$@" "$preview" stage02.dat > "$out" 2> "$err") &
  app=$!
  "$probe" wait "$title" 10 > /dev/null || fail "no window titled $title"
  wait_for_frame 5 "$probe" "$compare" "$work/sample/frame-0190.png" "$title" ||
    fail "the first picture is not frame 190: $seen"
}
# Waits for the title to say that a load is under way, with how far it has come.
loading() {
  local shown
  for _ in $(seq 50); do
    shown=$("$probe" title "$title [loading*" 2> /dev/null) && break
    sleep 0.1
  done
  [[ $shown =~ \[loading…\ (reading|checking|drawing)\ [0-9,]+.*,\ [0-9]+\ s\]$ ]] ||
    fail "the title during the load: ${shown:-none}"
}

# Saved big, then Escape, then once more and the close button: ended at once both times.
for how in Escape close; do
  start
  cp "$work/big.dat" "$work/edit/new.dat" && saved
  loading
  # Keys are answered: Space pauses at the frame shown, P writes the picture kept.
  "$probe" key "$title [loading*" space || fail "cannot press Space"
  poll 1 "$probe" title "$title [paused at frame 190] [loading*" > /dev/null ||
    fail "Space was not answered during the load: $("$probe" title "$title*")"
  wait_for_frame 1 "$probe" "$compare" "$work/sample/frame-0190.png" "$title*" ||
    fail "the last picture did not stay during the load: $seen"
  if [ $how = Escape ]; then
    "$probe" key "$title*" Escape || fail "cannot press Escape"
  else
    "$probe" close "$title*" || fail "cannot close"
  fi
  ended $app 1 || fail "$how during the load: still running a second later"
  app=
  [ $status -eq 0 ] || fail "$how during the load: exit code $status"
done

# Out of memory in the reload: the last picture and the window stay.
start prlimit --as=1073741824
cp "$work/huge.dat" "$work/edit/new.dat" && saved
kept="$title [cannot load: out of memory; last picture kept]"
"$probe" wait "$kept" 60 > /dev/null || fail "the title never said the load ran out of memory: $("$probe" title "$title*")"
grep -qx "quenlith-preview: cannot load stage02.dat: out of memory; the last picture is kept" "$err" ||
  fail "the terminal did not say the load ran out of memory"
"$probe" shot "$kept" "$work/shot.ppm" || fail "no picture of the window"
said=$("$compare" --count FF6060 455 "$work/shot.ppm")
[ "${said:-0}" -ge 50 ] || fail "the picture does not say why (${said:-no} pixels of its text)"
"$probe" key "$kept" p || fail "cannot press P"
poll 3 cmp -s "$work/edit/stage02-frame-0190.png" "$work/sample/frame-0190.png" ||
  fail "P after the failed load wrote no copy of the last frame 190"
# The next save that fits is shown.
cp "$work/sample/stage02.dat" "$work/edit/new.dat" && saved
"$probe" wait "$title" 10 > /dev/null || fail "the title stayed on: $("$probe" title "$title*")"
closes "$probe" "$title" || fail "after the failed load: $seen"

# 2.7 million boxes outside the view, a warning each: once the stage is shown, its findings'
# lines, its marks and its rows for editing are made away from the window, which answers at
# once. R builds the stage anew from frame 1, away from the window too: the title says so,
# Space is answered meanwhile, and the run comes back paused at frame 1.
awk 'BEGIN { print "StageName,Far"; for (i = 0; i < 2700000; i++) printf "Object,Box,%d,0,1,1,1\n", 500 + i % 1000 }' > "$work/far.dat"
start
cp "$work/far.dat" "$work/edit/new.dat" && saved
loading
# Whether the title is TITLE within SECONDS by the clock (poll's steps count the probe's own
# time too).
titled_within() {  # SECONDS TITLE
  local until
  until=$(awk -v s="$1" -v now="$(date +%s%N)" 'BEGIN { printf "%.0f", now + s * 1e9 }')
  while [ "$(date +%s%N)" -lt "$until" ]; do
    "$probe" title "$2" > /dev/null 2>&1 && return 0
    sleep 0.05
  done
  return 1
}
# Space again and again, across the load's end and the seconds after it: each answered, and
# once the stage is shown, within a second of the press (the press's own time counted: the
# probe's press waits on the display).
paused=false after=0
for _ in $(seq 2000); do
  pressed=$(date +%s%N)
  "$probe" key "$title*" space || fail "cannot press Space"
  if $paused; then
    paused=false
    titled_within 5 "$title" || titled_within 0.01 "$title [loading*" || fail "Space was not answered: $("$probe" title "$title*")"
  else
    paused=true
    titled_within 5 "$title [paused at frame 190*" || fail "Space was not answered: $("$probe" title "$title*")"
  fi
  took=$(( ($(date +%s%N) - pressed) / 1000000 ))
  [ $after -eq 0 ] || [ $took -le 1000 ] || fail "once the far stage was shown, Space took $took ms"
  "$probe" title "$title*" | grep -q "loading" || after=$((after + 1))
  [ $after -lt 12 ] || break
done
[ $after -ge 12 ] || fail "the far stage was not shown: $("$probe" title "$title*")"
$paused || { "$probe" key "$title" space && titled_within 1 "$title [paused at frame 190, play]"; } ||
  fail "Space was not answered: $("$probe" title "$title*")"
"$probe" key "$title*" r || fail "cannot press R"
titled_within 1 "$title [loading… drawing frame 1, *" ||
  fail "R on the far stage: the title says $("$probe" title "$title*")"
"$probe" key "$title*" space || fail "cannot press Space"
titled_within 1 "$title [paused at frame 190] [loading… drawing frame 1, *" ||
  fail "Space was not answered while R built the stage anew: $("$probe" title "$title*")"
"$probe" wait "$title [paused at frame 1, fade]" 60 > /dev/null ||
  fail "the replay did not come back paused at frame 1: $("$probe" title "$title*")"
[ "$(grep -c "^stage02.dat:[0-9]*: warning: " "$out")" = 2700000 ] ||
  fail "the terminal did not get the far stage's findings: $(grep -c warning "$out")"
closes "$probe" "$title*" || fail "after R on the far stage: $seen"
echo "preview ok: a big load keeps the picture, answers keys, Escape and the close at once; out of memory keeps the last picture and says so; once shown, and through R, it answers at once"
