#!/usr/bin/env bash
# The peer table: for the example stage and every stage bench/make_stages.py writes, our
# median ms per frame on one thread and on the default threads, Mesa llvmpipe's likewise, and
# the ratios (one thread against one thread, all against all). Frames are drawn in full.
# llvmpipe's truly single thread is LP_NUM_THREADS=0 (gl_0t: it rasterises on the calling
# thread); LP_NUM_THREADS=1 (gl_1t) still runs a set-up thread beside one raster thread. The
# one-thread ratio is taken against the truly single one.
# Run after scripts/setup:  bench/compare_peer.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bench/peer_bench
stages=build/bench/stages
printf '%-22s %10s %10s %10s %10s %10s %10s %10s\n' stage ours_1t_ms ours_ms gl_0t_ms gl_1t_ms \
  gl_all_ms ours/0t ours/all
for stage in data/stage02.dat $stages/stage-100.dat $stages/stage-1000.dat $stages/stage-10000.dat \
             $stages/stage-1000-near-far.dat $stages/stage-1000-far-near.dat \
             $stages/stage-10000-near-far.dat $stages/stage-10000-far-near.dat \
             $stages/stage-tiny.dat $stages/stage-offscreen.dat $stages/stage-overdraw.dat; do
  frames=21
  case $stage in *10000*|*tiny*|*offscreen*) frames=7 ;; esac
  ours1=$(QUENLITH_DEVICE_THREADS=1 $bin ours "$stage" $frames)
  ours=$($bin ours "$stage" $frames)
  zero=$(LP_NUM_THREADS=0 $bin gl "$stage" $frames)
  one=$(LP_NUM_THREADS=1 $bin gl "$stage" $frames)
  all=$($bin gl "$stage" $frames)
  name=$(basename "$stage" .dat)
  awk -v n="$name" -v p="$ours1" -v o="$ours" -v z="$zero" -v a="$one" -v b="$all" \
    'BEGIN { printf "%-22s %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f\n", n, p, o, z, a, b, p / z, o / b }'
done
