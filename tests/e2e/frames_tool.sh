#!/usr/bin/env bash
# The frames tool writes exactly the listed frames as 640 x 480 RGB PNGs and stops; frames
# drawn before a slow stream's stage has come are named on stderr, with exit code 1.
set -u
. "$(dirname "$0")/xvfb.sh"
tool=$1 data=$2
scratch
cp "$data/stage02.dat" "$work/"
mkdir "$work/out"
(cd "$work" && timeout 20 "$tool" --out out --frames 1,3-4,66) || { echo "exit code $?"; exit 1; }
got=$(cd "$work/out" && ls | tr '\n' ' ')
[ "$got" = "frame-0001.png frame-0003.png frame-0004.png frame-0066.png " ] || { echo "wrote: $got"; exit 1; }
# IHDR: width 640, height 480, depth 8, colour type 2 (RGB).
header=$(od -An -tx1 -j16 -N10 "$work/out/frame-0066.png" | tr -d ' \n')
[ "$header" = "00000280000001e00802" ] || { echo "header $header"; exit 1; }
cmp -s "$work/out/frame-0003.png" "$work/out/frame-0066.png" && { echo "frame 66 is still black"; exit 1; }
# A range of one frame is a frame.
rm -f "$work/out"/*
(cd "$work" && timeout 20 "$tool" --out out --frames 5-5,2) || { echo "list '5-5,2': exit code $?"; exit 1; }
got=$(cd "$work/out" && ls | tr '\n' ' ')
[ "$got" = "frame-0002.png frame-0005.png " ] || { echo "list '5-5,2' wrote: $got"; exit 1; }
for bad in "" "0" "3-1" "1,,2" "x" "1," ",1" "-3" "2-" "+3" "1000001"; do
  (cd "$work" && timeout 10 "$tool" --out out --frames "$bad" 2> /dev/null)
  [ $? -eq 2 ] || { echo "list '$bad' was taken"; exit 1; }
done
# A frame that cannot be written (a full disk) is reported, with exit code 1, and nothing
# leaks on the way (the sanitizer build runs this too).
rm -f "$work/out"/*
ln -s /dev/full "$work/out/frame-0066.png"
(cd "$work" && timeout 20 "$tool" --out out --frames 66 2> "$work/err")
code=$?
[ $code -eq 1 ] || { echo "a write to a full disk gave exit code $code: $(cat "$work/err")"; exit 1; }
grep -qx "quenlith-frames: cannot write the picture out/frame-0066.png: No space left on device" "$work/err" || { echo "a failed write was not reported: $(cat "$work/err")"; exit 1; }
grep -q "LeakSanitizer" "$work/err" && { echo "a failed write leaked: $(grep -A3 'leak of' "$work/err" | head -4)"; exit 1; }
# Through a FIFO whose writer sends the stage a second late, the first frames are drawn
# before it has come: the tool says which, and exits with 1, so that a script is not handed
# black frames for the stage's.
rm -f "$work/out"/* "$work/stage02.dat"
mkfifo "$work/stage02.dat"
timeout 60 sh -c 'sleep 1; cat "$1" > "$2"' - "$data/stage02.dat" "$work/stage02.dat" &
(cd "$work" && timeout 60 "$tool" --out out --frames 1,2,400 2> "$work/err")
code=$?
wait
[ $code -eq 1 ] || { echo "a stage a second late through a FIFO: exit code $code: $(cat "$work/err")"; exit 1; }
[ "$(cat "$work/err")" = "quenlith-frames: 2 of the listed frames (up to frame 2) were drawn before stage02.dat had been read (it was still arriving): they show no stage" ] ||
  { echo "a stage a second late through a FIFO: stderr says: $(head -c 300 "$work/err")"; exit 1; }
cmp -s "$work/out/frame-0002.png" "$work/out/frame-0400.png" && { echo "a late stage: frame 400 shows no stage either"; exit 1; }
echo "frames tool ok"
