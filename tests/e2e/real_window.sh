#!/usr/bin/env bash
# Starts the real program under a virtual X display and checks its window from outside:
# title, client size, picture, and a close by WM_DELETE_WINDOW ending it with code 0.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2 data=$3
work=$(mktemp -d)
# The program goes before its display: one left without a display may never end, and would
# hold the test's output open until the time-out.
trap 'kill -KILL ${app:-} 2>/dev/null; wait ${app:-} 2>/dev/null; kill ${xvfb:-} 2>/dev/null; rm -rf "$work"' EXIT
cp "$data/stage02.dat" "$work/"

start_xvfb "$work" 2048x1536x24

(cd "$work" && exec "$program") &
app=$!

size=$("$probe" wait Quenlith 10) || { echo "no window appeared"; exit 1; }
[ "$size" = "640 480" ] || { echo "client area is $size, not 640 480"; exit 1; }

# After four seconds at 60 Hz the fade (64 frames) and the banner (120) are over.
sleep 4
left=$("$probe" pixel Quenlith 65 215) || exit 1
corner=$("$probe" pixel Quenlith 5 5) || exit 1
[ "$corner" = "282850" ] || { echo "corner is $corner, not the clear colour"; exit 1; }
[ "$left" != "282850" ] && [ "$left" != "000000" ] || { echo "no sphere at the left: $left"; exit 1; }

# Resized, the 640 x 480 picture is stretched into the new client area.
"$probe" resize Quenlith 320 240 || exit 1
sleep 0.5
size=$("$probe" wait Quenlith 2)
[ "$size" = "320 240" ] || { echo "resize gave $size"; exit 1; }
corner=$("$probe" pixel Quenlith 2 2)
lit=$("$probe" pixel Quenlith 32 107)
[ "$corner" = "282850" ] || { echo "stretched corner is $corner"; exit 1; }
[ "$lit" != "282850" ] && [ "$lit" != "000000" ] || { echo "no sphere in the stretched picture: $lit"; exit 1; }

# Grown far past the picture and shrunk back, the window is right on the next refreshes,
# though the frame itself has not changed (play is at rest).
"$probe" resize Quenlith 2000 1500 || exit 1
sleep 0.3
"$probe" resize Quenlith 640 480 || exit 1
sleep 0.15
lit=$("$probe" pixel Quenlith 65 215) || exit 1
[ "$lit" = "$left" ] || { echo "shrunk back, the sphere's pixel is $lit, not $left"; exit 1; }

# Hidden and shown again (minimised and restored), it goes on drawing.
"$probe" unmap Quenlith || exit 1
sleep 0.5
kill -0 $app 2>/dev/null || { echo "died while hidden"; exit 1; }
"$probe" map Quenlith || exit 1
sleep 0.5
lit=$("$probe" pixel Quenlith 65 215) || exit 1
[ "$lit" = "$left" ] || { echo "nothing drawn after restore: $lit"; exit 1; }

"$probe" close Quenlith || exit 1
for _ in $(seq 20); do
  kill -0 $app 2>/dev/null || break
  sleep 0.05
done
if kill -0 $app 2>/dev/null; then echo "still running a second after the close"; exit 1; fi
wait $app
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
echo "window ok: title Quenlith, 640 x 480, stretched when resized, right again when shrunk back, survives hiding, closed with exit code 0"
