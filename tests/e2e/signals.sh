#!/usr/bin/env bash
# Signals that ask the program to end do so wherever it waits: in a read of a stage file that
# never comes (a FIFO with no writer) it ends with exit code 0 and shows no open-failure box;
# with the message box up, SIGTERM and SIGINT end it with 0 and the box goes with it; killed
# outright, it leaves no process and no box behind.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2
scratch
start_xvfb "$work"

start() {  # fifo|missing
  rm -rf "$work/run"; mkdir "$work/run"
  [ "$1" = fifo ] && mkfifo "$work/run/stage02.dat"
  # A session of its own, so that whatever it leaves behind can be found by its group.
  (cd "$work/run" && exec setsid "$program") 2> "$work/err" &
  app=$!
}

ends() {  # WHAT EXPECTED_CODE
  ended $app 1 || { echo "$1: still running a second later"; exit 1; }
  [ "$2" = any ] || [ $status -eq "$2" ] || { echo "$1: exit code $status"; exit 1; }
  sleep 0.3
  # A child that died and waits to be reaped by init is gone; one still running is not.
  ps -o stat= -g $app | grep -qv '^Z' && { echo "$1: a process is left behind"; exit 1; }
  "$probe" wait @dialog 0 > /dev/null 2>&1 && { echo "$1: the box is still on screen"; exit 1; }
  app=
}

for signal in TERM INT; do
  start fifo
  "$probe" wait Quenlith 10 > /dev/null || { echo "fifo: no window"; exit 1; }
  sleep 0.5
  kill -$signal $app
  ends "SIG$signal in a blocked read" 0
  grep -q "cannot open" "$work/err" && { echo "SIG$signal in a blocked read was taken for an open failure"; exit 1; }

  start missing
  "$probe" wait @dialog 10 > /dev/null || { echo "no box: $(cat "$work/err")"; exit 1; }
  kill -$signal $app
  ends "SIG$signal with the box up" 0
done
start missing
"$probe" wait @dialog 10 > /dev/null || { echo "no box"; exit 1; }
kill -KILL $app
ends "SIGKILL with the box up" any
echo "signals: the program ended at once in a blocked read and with the box up, and left nothing behind"
