#!/usr/bin/env bash
# Starts the real program under a virtual X display and checks its window from outside:
# title, client size, picture (the frames tool's frame 190 once play is at rest), and a close
# by WM_DELETE_WINDOW ending it with code 0.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2 data=$3 frames=$4 compare=$5
scratch
cp "$data/stage02.dat" "$work/"
(cd "$work" && timeout 60 "$frames" --out . --frames 190) || { echo "the frames tool failed"; exit 1; }

start_xvfb "$work" 2048x1536x24

(cd "$work" && exec "$program") &
app=$!

size=$("$probe" wait Quenlith 10) || { echo "no window appeared"; exit 1; }
[ "$size" = "640 480" ] || { echo "client area is $size, not 640 480"; exit 1; }

# The fade (64 frames) and the banner (120) take about three seconds at 60 Hz.
wait_for_frame 15 "$probe" "$compare" "$work/frame-0190.png" ||
  { echo "the window never showed frame 190 in 15 s: $seen"; exit 1; }
left=$("$probe" pixel Quenlith 65 215) || exit 1
[ "$left" != "282850" ] && [ "$left" != "000000" ] || { echo "no sphere at the left: $left"; exit 1; }

pixel_is() {  # X Y RGB: the window's pixel, in $got
  got=$("$probe" pixel Quenlith "$1" "$2") && [ "$got" = "$3" ]
}
pixel_is_not() {  # X Y RGB...: in $got
  got=$("$probe" pixel Quenlith "$1" "$2") || return 1
  local x=$1 y=$2; shift 2
  for rgb in "$@"; do [ "$got" != "$rgb" ] || return 1; done
}

# Resized, the 640 x 480 picture is stretched into the new client area.
"$probe" resize Quenlith 320 240 || exit 1
poll 3 eval '[ "$("$probe" wait Quenlith 0 2> /dev/null)" = "320 240" ]' ||
  { echo "resize gave $("$probe" wait Quenlith 0)"; exit 1; }
poll 3 pixel_is 2 2 282850 || { echo "stretched corner is $got"; exit 1; }
poll 3 pixel_is_not 32 107 282850 000000 || { echo "no sphere in the stretched picture: $got"; exit 1; }

# Grown far past the picture and shrunk back, the window is right on the next refreshes,
# though the frame itself has not changed (play is at rest).
"$probe" resize Quenlith 2000 1500 || exit 1
poll 3 eval '[ "$("$probe" wait Quenlith 0 2> /dev/null)" = "2000 1500" ]' ||
  { echo "resize gave $("$probe" wait Quenlith 0)"; exit 1; }
"$probe" resize Quenlith 640 480 || exit 1
wait_for_frame 3 "$probe" "$compare" "$work/frame-0190.png" ||
  { echo "shrunk back, the window is not frame 190: $seen"; exit 1; }

# Hidden and shown again (minimised and restored), it goes on drawing.
"$probe" unmap Quenlith || exit 1
sleep 0.5
kill -0 $app 2>/dev/null || { echo "died while hidden"; exit 1; }
"$probe" map Quenlith || exit 1
wait_for_frame 3 "$probe" "$compare" "$work/frame-0190.png" ||
  { echo "after restore the window is not frame 190: $seen"; exit 1; }

"$probe" close Quenlith || exit 1
ended $app 1 || { echo "still running a second after the close"; exit 1; }
app=
[ $status -eq 0 ] || { echo "exit code $status"; exit 1; }
echo "window ok: title Quenlith, 640 x 480, frame 190 shown, stretched when resized, right again when shrunk back, survives hiding, closed with exit code 0"
