#!/usr/bin/env bash
# The peer table: for the example stage and the 100, 1,000 and 10,000-object stages, our
# median ms per frame, Mesa llvmpipe's with one thread and with its default threads, and
# the ratios. Run after scripts/setup:  bench/compare_peer.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bench/peer_bench
stages=build/bench/stages
printf '%-14s %10s %12s %12s %10s %10s\n' stage ours_ms gl_1t_ms gl_all_ms ours/1t ours/all
for stage in data/stage02.dat $stages/stage-100.dat $stages/stage-1000.dat $stages/stage-10000.dat; do
  frames=21
  case $stage in *10000*) frames=7 ;; esac
  ours=$($bin ours "$stage" $frames)
  one=$(LP_NUM_THREADS=1 $bin gl "$stage" $frames)
  all=$($bin gl "$stage" $frames)
  name=$(basename "$stage" .dat)
  awk -v n="$name" -v o="$ours" -v a="$one" -v b="$all" \
    'BEGIN { printf "%-14s %10.3f %12.3f %12.3f %10.3f %10.3f\n", n, o, a, b, o / a, o / b }'
done
