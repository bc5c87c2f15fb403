#!/usr/bin/env bash
# A drag in the stage preview, from a move of the pointer to the window's new picture and from
# the release to the file written (goals: 16 ms and 33 ms a move on the example and the
# 1,000-object stage, 10 ms a release), in a real window under Xvfb.
# Run after scripts/setup:  bench/drag_latency.sh [ROUNDS]   (default 30 drags each)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/xvfb.sh"
scratch
start_xvfb "$work"
for stage in "$root/data/stage02.dat" "$root/build/bench/stages/stage-1000.dat"; do
  "$root/build/bench/drag_latency" "$root/build/quenlith-preview" "$stage" "${1:-30}"
done
