#!/usr/bin/env bash
# A reader of the preview's output that stalls (a pipe into a program that does not read, a
# terminal held still) stalls nothing else: with 2 MB of findings waiting on a full pipe the
# window shows the stage, answers keys, shows the next save and ends at once on a close (code
# 0). Lines past what may wait are dropped, and once the reader reads again it gets all the
# rest in order, and stderr says how many were dropped.
set -u
. "$(dirname "$0")/xvfb.sh"
preview=$1 probe=$2 compare=$3 frames=$4
scratch
start_xvfb "$work"
reader=
also_teardown='[ -z "$reader" ] || kill "$reader" 2> /dev/null'
# N boxes from X on, all outside the view: a warning each.
far() { awk -v x="$1" 'BEGIN { print "StageName,Far"; for (i = 0; i < 20000; i++) printf "Object,Box,%d,0,1,1,1\n", x + i }'; }
first=$(far 5000) second=$(far 6000)
stage_frames first || fail "the frames tool failed"
mkdir "$work/edit"
title="edit/stage02.dat - Quenlith preview"
out=$work/got err=$work/err
mkfifo "$work/pipe"
start() {  # the preview on the first stage, its output into the pipe, read once $work/go is there
  rm -f "$work/go"
  printf '%s\n' "$first" > "$work/edit/stage02.dat"
  (while [ ! -e "$work/go" ]; do sleep 0.1; done; exec cat > "$out") < "$work/pipe" &
  reader=$!
  (cd "$work/edit" && exec "$preview" stage02.dat > "$work/pipe" 2> "$err") &
  app=$!
  "$probe" wait "$title" 10 > /dev/null || fail "no window titled $title"
  # Without the marks, the picture is the frame.
  "$probe" key "$title" m || fail "cannot press M"
  wait_for_frame 5 "$probe" "$compare" "$work/first/frame-0190.png" "$title" ||
    fail "with its output stalled, the picture is not frame 190: $seen"
}

start
"$probe" key "$title" space || fail "cannot press Space"
poll 1 "$probe" title "$title [paused at frame 190, play]" > /dev/null ||
  fail "with its output stalled, Space was not answered: $("$probe" title "$title*")"
"$probe" key "$title*" space || fail "cannot press Space"
printf '%s\n' "$second" > "$work/edit/new.dat" && mv "$work/edit/new.dat" "$work/edit/stage02.dat"
# The save's 4 MB of new and gone findings wait; the click's line after them is dropped.
poll 5 "$probe" title "$title" > /dev/null || fail "the second save was not shown"
sleep 0.5
"$probe" click "$title" 320 240 || fail "cannot click"
sleep 0.5
[ ! -s "$err" ] || fail "stderr, before the reader read: $(head -c 300 "$err")"
touch "$work/go"
poll 10 grep -q "dropped" "$err" || fail "nothing said of the dropped line"
[ "$(cat "$err")" = "quenlith-preview: 1 line of output dropped here: its reader did not keep up" ] ||
  fail "stderr says: $(head -c 300 "$err")"
poll 10 sh -c '[ "$(grep -c "^stage02.dat: 20000 warnings" "$1")" = 2 ]' - "$out" ||
  fail "the reader did not get both loads' summaries"
grep -q "no object at" "$out" && fail "the dropped line was written"
[ "$(grep -c "^stage02.dat:[0-9]*: warning" "$out")" = 40000 ] && [ "$(grep -c "^gone: " "$out")" = 20000 ] ||
  fail "the reader did not get every finding: $(wc -l < "$out") lines"
closes "$probe" "$title" || fail "$seen, after the reader read again"
wait "$reader"
reader=

# The reader never reads: a close ends the preview all the same.
start
closes "$probe" "$title" || fail "$seen, with its output stalled"
echo "stalled output: the window answered and ended at once, the dropped line was counted on stderr"
