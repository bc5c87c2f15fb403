#!/usr/bin/env bash
# The stage preview under a window manager (openbox) on a virtual X display, clicked as a hand
# on the mouse clicks: the window manager holds each press and gives it on with its release,
# both at once. Every click prints its row at once, not at the next event that comes.
set -u
. "$(dirname "$0")/xvfb.sh"
preview=$1 probe=$2 data=$3
scratch
command -v openbox > /dev/null || fail "openbox is missing (scripts/setup installs it)"
title="edit/stage02.dat - Quenlith preview"

start_xvfb "$work" 1024x768x24
openbox --sm-disable > "$work/openbox.log" 2>&1 &
wm=$!
"$probe" managed 10 || fail "openbox did not start: $(cat "$work/openbox.log")"
also_teardown="kill $wm 2> /dev/null; wait $wm 2> /dev/null"
mkdir "$work/edit"
cp "$data/stage02.dat" "$work/edit/"
out=$work/out err=$work/err
(cd "$work/edit" && exec "$preview" stage02.dat > "$out" 2> "$err") &
app=$!
"$probe" wait "$title" 10 > /dev/null || fail "no window titled $title appeared"
"$probe" framed "$title" 10 || fail "openbox did not manage the window: $(cat "$work/openbox.log")"

rows() { grep -c '^stage02.dat:3: Object,Sphere,-100,0,30$' "$out"; }
answered() { [ "$(rows)" -gt "$n" ]; }
for i in $(seq 8); do
  n=$(rows)
  "$probe" press "$title" 89 239 || fail "cannot click"
  # Nothing else happens meanwhile: a click left in the queue would wait here for good.
  poll 1.5 answered || fail "click $i printed no row within 1.5 s of nothing else happening"
done

closes "$probe" "$title" || fail "$seen"
echo "preview under a window manager ok: 8 clicks each answered at once, closed with exit code 0"
