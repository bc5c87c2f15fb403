#!/usr/bin/env bash
# CPU the program takes at rest in play, in a real window under Xvfb: for each stage given
# (default: the example and the 10,000-object stage), start it, wait until play has begun,
# then read its CPU time from /proc over the next seconds. Prints percent of one core.
# Run after scripts/setup:  bench/rest_cpu.sh [STAGE_FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/xvfb.sh"
scratch
start_xvfb "$work"
[ $# -gt 0 ] || set -- "$root/data/stage02.dat" "$root/build/bench/stages/stage-10000.dat"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
for stage in "$@"; do
  mkdir -p "$work/run" && cp "$stage" "$work/run/stage02.dat"
  # Play has begun once the window shows frame 190 as the frames tool draws it.
  rm -rf "$work/ref"
  (cd "$work/run" && "$root/build/quenlith-frames" --out "$work/ref" --frames 190 > /dev/null)
  (cd "$work/run" && exec "$root/build/quenlith") &
  app=$!
  pid=$app
  wait_for_frame 60 "$root/build/tests/e2e/x11_probe" "$root/build/tests/e2e/image_compare" \
    "$work/ref/frame-0190.png" || { echo "$(basename "$stage"): play never showed: $seen"; exit 1; }
  before=$(cpu_ticks $pid) start=$(date +%s.%N)
  sleep 10
  after=$(cpu_ticks $pid) end=$(date +%s.%N)
  stop_program
  awk -v n="$(basename "$stage")" -v t=$((after - before)) -v hz="$ticks" -v s="$start" -v e="$end" \
    'BEGIN { printf "%-24s %6.2f %% of a core at rest (%d ticks in %.1f s)\n", n, 100 * t / hz / (e - s), t, e - s }'
done
