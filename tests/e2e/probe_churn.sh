#!/usr/bin/env bash
# The window probe keeps finding its window while other windows come and go around it, as
# they do while Wine starts: a window that vanishes mid-walk must not end the probe.
set -u
. "$(dirname "$0")/xvfb.sh"
probe=$1
scratch
start_xvfb "$work" 320x240x24

"$probe" churn Target 8 &
app=$!  # the program here: it goes before the display
"$probe" wait Target 5 > /dev/null || { echo "the probe never saw the window"; exit 1; }
for run in $(seq 40); do
  size=$("$probe" wait Target 5 2> "$work/err") || { echo "run $run: $(cat "$work/err")"; exit 1; }
  [ "$size" = "64 64" ] || { echo "run $run: size $size"; exit 1; }
done
echo "probe: 40 walks among vanishing windows, the window found every time"
