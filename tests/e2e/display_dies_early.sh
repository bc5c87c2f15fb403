#!/usr/bin/env bash
# The X server killed in the program's first moments, whatever it was doing (connecting,
# making the window, reading the stage, the first frames): it ends with exit code 1 and one
# line of its own on stderr, never by SIGPIPE and never with Xlib's own words. SIGPIPE is
# ignored from the start.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 data=$2
scratch
mkdir "$work/run"
cp "$data/stage02.dat" "$work/run/"

for delay in 0.3 0.25 0.2 0.15 0.1 0.08 0.06 0.04 0.02 0.01 0.2 0.15 0.1 0.05 0.12 0.18; do
  start_xvfb "$work"
  (cd "$work/run" && exec "$program") 2> "$work/err" &
  app=$!
  sleep "$delay"
  if [ "$delay" = 0.3 ]; then
    ignored=$(awk '/^SigIgn:/ { print $2 }' /proc/$app/status 2> /dev/null)
    [ -n "$ignored" ] && [ $(( 0x$ignored >> 12 & 1 )) -eq 1 ] ||
      { echo "SIGPIPE is not ignored (SigIgn: $ignored)"; exit 1; }
  fi
  kill -KILL $xvfb
  ended $app 2 || { echo "killed at $delay s: still running 2 s later"; exit 1; }
  code=$status
  ended $xvfb 2
  app= xvfb=
  [ $code -eq 1 ] || { echo "killed at $delay s: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
  [ "$(wc -l < "$work/err")" -eq 1 ] && grep -q '^quenlith: ' "$work/err" ||
    { echo "killed at $delay s: stderr says: $(head -c 300 "$work/err")"; exit 1; }
done
echo "display dies early: exit code 1 and one line of the program's own every time"
