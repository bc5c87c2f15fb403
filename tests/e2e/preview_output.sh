#!/usr/bin/env bash
# What the stage preview prints, under a virtual X display: a clicked row reaches the terminal
# escaped as the checker escapes (no control sequence from the file gets through); P says
# where and why a picture cannot be written; output that cannot be written (`| head` ended)
# ends nothing but the output: the window goes on redrawing and closes with code 0.
set -u
. "$(dirname "$0")/xvfb.sh"
preview=$1 probe=$2 compare=$3 frames=$4 data=$5
scratch
title="edit/stage02.dat - Quenlith preview"

sample=$(cat "$data/stage02.dat")
# The sphere's row ends in a field that would set the terminal's title.
tagged=${sample/Object,Sphere,-100,0,30/Object,Sphere,-100,0,30,$'\e]2;owned\a'}
moved=${sample/Object,Sphere,-100,0,30/Object,Sphere,-60,40,40}
stage_frames sample moved || fail "the frames tool failed"
start_xvfb "$work" 1024x768x24
shows() { wait_for_frame 5 "$probe" "$compare" "$work/$1/frame-0190.png" "$title"; }

mkdir "$work/edit"
printf '%s\n' "$tagged" > "$work/edit/stage02.dat"
out=$work/out err=$work/err
(cd "$work/edit" && exec "$preview" stage02.dat > "$out" 2> "$err") &
app=$!
"$probe" wait "$title" 10 > /dev/null || fail "no window titled $title appeared"
"$probe" click "$title" 89 239 || fail "cannot click"
poll 3 grep -q '^stage02.dat:3: Object' "$out" || fail "the click printed no row"
[ "$(grep '^stage02.dat:3: Object' "$out")" = 'stage02.dat:3: Object,Sphere,-100,0,30,\x1B]2;owned\x07' ] ||
  fail "the clicked row was not printed escaped"

# P where the picture cannot go: a folder in its place, a full disk.
picture=./stage02-frame-0190.png
mkdir "$work/edit/$picture"
"$probe" key "$title" p || fail "cannot press P"
poll 3 grep -q 'cannot write' "$err" || fail "P said nothing of a picture it could not write"
grep -qx "quenlith-preview: cannot write the picture $picture: Is a directory" "$err" ||
  fail "P did not say where and why it could not write the picture"
rmdir "$work/edit/$picture"
ln -s /dev/full "$work/edit/$picture"
"$probe" key "$title" p || fail "cannot press P"
poll 3 grep -q 'No space' "$err" || fail "P said nothing of a picture it could not write"
grep -qx "quenlith-preview: cannot write the picture $picture: No space left on device" "$err" ||
  fail "P did not say where and why it could not write the picture"
[ "$(wc -l < "$err")" = 2 ] || fail "P's failures took more than a line each"
closes "$probe" "$title" || fail "$seen, after a click and P"

# Into a pipe whose reader has gone after the first line.
cp "$work/sample/stage02.dat" "$work/edit/stage02.dat"
mkfifo "$work/pipe"
(cd "$work/edit" && exec "$preview" stage02.dat > "$work/pipe" 2> "$err") &
app=$!
head -n 1 < "$work/pipe" > "$work/head"
grep -q '^stage02.dat: ' "$work/head" || fail "the pipe's reader got no summary"
shows sample || fail "the picture is not frame 190: $seen"
printf '%s\n' "$moved" > "$work/edit/stage02.dat"
shows moved || fail "no redraw after a save once the output's reader had gone: $seen"
"$probe" click "$title" 89 239 || fail "cannot click"
"$probe" move "$title" 320 10 || fail "cannot move the pointer"  # off the object: no outline
cp "$work/sample/stage02.dat" "$work/edit/stage02.dat"
shows sample || fail "no redraw after a second save: $seen"
kill -0 "$app" 2> /dev/null || { wait "$app"; fail "ended with code $? once its output's reader had gone"; }
closes "$probe" "$title" || fail "$seen, once its output's reader had gone"
echo "preview output ok: a clicked row escaped, P says where and why, output with no reader ends nothing, exit code 0"
