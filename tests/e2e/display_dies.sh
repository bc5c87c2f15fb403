#!/usr/bin/env bash
# When the X server goes away (killed by SIGTERM or SIGKILL) during the fade, the banner,
# play or with the message box up, the program ends within a second with a non-zero exit
# code and leaves no process behind.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 data=$2
scratch

run() {  # SIGNAL SECONDS STAGE(yes|no)
  rm -rf "$work/run"; mkdir "$work/run"
  [ "$3" = yes ] && cp "$data/stage02.dat" "$work/run/"
  start_xvfb "$work"
  # A session of its own, so that anything it leaves behind can be found by its group.
  (cd "$work/run" && exec setsid "$program") 2> "$work/err" &
  app=$!
  sleep "$2"
  kill -0 $app 2> /dev/null || { echo "$1 at $2 s: ended before the server went: $(cat "$work/err")"; exit 1; }
  kill -"$1" $xvfb 2> /dev/null
  if ! ended $app 1; then
    echo "$1 at $2 s (stage: $3): still running a second after the server went; stderr: $(cat "$work/err")"
    exit 1
  fi
  [ $status -ne 0 ] && [ $status -lt 128 ] || { echo "$1 at $2 s: exit code $status"; exit 1; }
  sleep 0.2
  ps -o stat= -g $app | grep -qv '^Z' && { echo "$1 at $2 s: a process of the program is left behind"; exit 1; }
  kill -KILL -- -$app 2> /dev/null  # its session, should anything be left in it
  app=
  ended $xvfb 5 || { echo "$1 at $2 s: the X server still runs 5 s after $1"; exit 1; }
  xvfb=
}

for signal in TERM KILL; do
  run $signal 0.5 yes   # the fade
  run $signal 2 yes     # the banner
  run $signal 4 yes     # play
  run $signal 1 no      # the message box
done
echo "display gone: the program ended within a second every time, with a non-zero exit code"
