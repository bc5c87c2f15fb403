#!/usr/bin/env bash
# A window grown far past every screen (16000 x 16000) draws the part of the stretched picture
# that is on a screen without taking memory for the rest (its framebuffer would be a
# gigabyte), and shrunk back to 640 x 480 it is right at once.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2 data=$3 frames=$4 compare=$5
scratch
start_xvfb "$work"
cp "$data/stage02.dat" "$work/"
# Frame 190, the first in play, as the frames tool draws it: the window is at rest once it
# shows that.
(cd "$work" && "$frames" --out ref --frames 190 > /dev/null) || { echo "the frames tool failed"; exit 1; }
(cd "$work" && exec "$program") &
app=$!
"$probe" wait Quenlith 10 > /dev/null || { echo "no window appeared"; exit 1; }
wait_for_frame 20 "$probe" "$compare" "$work/ref/frame-0190.png" ||
  { echo "the window never showed play: $seen"; exit 1; }
left=$("$probe" pixel Quenlith 65 215) || exit 1
at_rest=$(awk '/^VmRSS:/ { print $2 }' /proc/$app/status)

"$probe" resize Quenlith 16000 16000 || exit 1
sleep 1.5
size=$("$probe" wait Quenlith 2)
[ "$size" = "16000 16000" ] || { echo "resize gave $size"; exit 1; }
corner=$("$probe" pixel Quenlith 5 5)
[ "$corner" = "282850" ] || { echo "the huge window's corner is $corner, not the clear colour"; exit 1; }
huge=$(awk '/^VmRSS:/ { print $2 }' /proc/$app/status)
[ $((huge - at_rest)) -lt 100000 ] ||
  { echo "at 16000 x 16000 the program holds $(( (huge - at_rest) / 1024 )) MB more than at rest"; exit 1; }

"$probe" resize Quenlith 640 480 || exit 1
sleep 0.15
lit=$("$probe" pixel Quenlith 65 215) || exit 1
[ "$lit" = "$left" ] || { echo "shrunk back, the sphere's pixel is $lit, not $left"; exit 1; }
echo "huge window: $(( (huge - at_rest) / 1024 )) MB more at 16000 x 16000, right at once when shrunk"
