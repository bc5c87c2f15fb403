#!/usr/bin/env bash
# The stage preview's save-to-picture latency, memory over many saves and CPU at rest, then a
# drag's latency (a move of the pointer to the new picture, the release to the file written),
# on the example stage and the 1,000-object stage (the saves on the 10,000-object stage too),
# in a real window under Xvfb.
# Run after scripts/setup:  bench/preview_latency.sh [ROUNDS]   (default 100 saves each way,
# and a third as many drags)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tests/e2e/xvfb.sh"
scratch
start_xvfb "$work"
for stage in "$root/data/stage02.dat" "$root/build/bench/stages/stage-1000.dat" \
             "$root/build/bench/stages/stage-10000.dat"; do
  "$root/build/bench/preview_latency" "$root/build/quenlith-preview" "$stage" "${1:-100}"
done
for stage in "$root/data/stage02.dat" "$root/build/bench/stages/stage-1000.dat"; do
  "$root/build/bench/drag_latency" "$root/build/quenlith-preview" "$stage" $(( (${1:-100} + 2) / 3 ))
done
