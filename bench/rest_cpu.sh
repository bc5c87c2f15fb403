#!/usr/bin/env bash
# CPU the program takes at rest in play, in a real window under Xvfb: for each stage given
# (default: the example and the 10,000-object stage), start it, wait until play has begun,
# then read its CPU time from /proc over the next seconds. Prints percent of one core.
# Run after scripts/setup:  bench/rest_cpu.sh [STAGE_FILE...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/xvfb.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2> /dev/null || true; rm -rf "$work"' EXIT
start_xvfb "$work"
[ $# -gt 0 ] || set -- "$root/data/stage02.dat" "$root/build/bench/stages/stage-10000.dat"
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
for stage in "$@"; do
  mkdir -p "$work/run" && cp "$stage" "$work/run/stage02.dat"
  (cd "$work/run" && exec "$root/build/quenlith") &
  pid=$!
  sleep 6  # fade (64 frames), banner and the start of play, with time to build the meshes
  before=$(cpu_ticks $pid) start=$(date +%s.%N)
  sleep 10
  after=$(cpu_ticks $pid) end=$(date +%s.%N)
  kill $pid; wait $pid 2> /dev/null || true
  awk -v n="$(basename "$stage")" -v t=$((after - before)) -v hz="$ticks" -v s="$start" -v e="$end" \
    'BEGIN { printf "%-24s %6.2f %% of a core at rest (%d ticks in %.1f s)\n", n, 100 * t / hz / (e - s), t, e - s }'
done
