#!/usr/bin/env bash
# A read of the stage file that blocks or lasts ends as a close does when asked to: through a
# FIFO whose writer has opened it and sends nothing, or half a stage and then stalls, and
# through one that sends on past the limit, SIGTERM, SIGINT and the window's close each end
# the program within a second with exit code 0 and no open-failure box; so does SIGTERM
# while a regular file over the limit would be read, and (once they are built) while rows
# are built that turn out to cost more than the reader's budget. A signal that interrupts the
# wait for a FIFO's bytes is no read error: nothing says the stage could not be read. With one
# device thread it is the main thread the signal interrupts, waiting for the FIFO most of each
# frame.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2
scratch
# Each writer runs in a session of its own, ended whole.
also_teardown='[ -n "${writer:-}" ] && kill -- -$writer 2> /dev/null'
start_xvfb "$work"

writer_for() {  # silent|half|endless|toolong
  rm -rf "$work/run"; mkdir "$work/run"
  local file="$work/run/stage02.dat"
  writer=
  case $1 in
    # Each writer in a session of its own, to be ended whole.
    silent) mkfifo "$file"; setsid sh -c 'exec sleep 1000 > "$1"' - "$file" & writer=$! ;;
    half) mkfifo "$file"
      setsid sh -c 'printf "StageName,Half\nObject,Box,0,0," > "$1"; exec sleep 1000 >> "$1"' - "$file" &
      writer=$! ;;
    endless) mkfifo "$file"
      setsid sh -c 'while head -c 1000000 /dev/zero; do sleep 0.02; done > "$1" 2> /dev/null' - "$file" &
      writer=$! ;;
    toolong) head -c $((64 * 1024 * 1024 + 1)) /dev/zero | tr '\0' '\n' > "$file" ;;
    # Rows that take seconds to build before they pass the reader's budget: the signal comes
    # while they are built, and the box that the budget brings must not show.
    costly) yes a | head -c $((64 * 1024 * 1024)) > "$file" ;;
  esac
}

case_() {  # WRITER ACTION
  local what="$2 while reading a $1 stage file"
  writer_for "$1"
  (cd "$work/run" && { [ -z "${threads:-}" ] || export QUENLITH_DEVICE_THREADS=$threads; exec setsid "$program"; }) 2> "$work/err" &
  app=$!
  if [ "$1" = toolong ] || [ "$1" = costly ]; then
    sleep 1  # a reading that takes long may keep the window from showing till it ends
  else
    "$probe" wait Quenlith 10 > /dev/null || { echo "$what: no window: $(cat "$work/err")"; exit 1; }
    sleep 0.3
  fi
  case $2 in
    close) "$probe" close Quenlith > /dev/null ;;
    *) kill -"$2" $app ;;
  esac
  # Rows being built are built to the end first (seconds); anything else ends within one.
  local seconds=1
  [ "$1" = costly ] && seconds=20
  ended $app $seconds || { echo "$what: still running $seconds s later: $(head -c 300 "$work/err")"; exit 1; }
  [ $status -eq 0 ] || { echo "$what: exit code $status: $(head -c 300 "$work/err")"; exit 1; }
  case $1 in silent|half|endless)
    grep -q "cannot read" "$work/err" && { echo "$what: stderr says: $(head -c 300 "$work/err")"; exit 1; }
  esac
  # A box shown before the signal goes with the program: its process is set to die with it.
  for _ in $(seq 20); do "$probe" wait @dialog 0 > /dev/null 2>&1 || break; sleep 0.05; done
  "$probe" wait @dialog 0 > /dev/null 2>&1 && { echo "$what: the open-failure box is on screen"; exit 1; }
  app=
  if [ -n "$writer" ]; then kill -- -$writer 2> /dev/null; wait $writer 2> /dev/null; fi
  writer=
}

for writer_kind in silent half; do
  for action in TERM INT close; do case_ $writer_kind $action; done
done
case_ endless TERM
threads=1 case_ silent TERM
case_ toolong TERM
case_ costly TERM
echo "signals in reads: each ended the program at once, with exit code 0 and no box"
