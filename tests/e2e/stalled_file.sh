#!/usr/bin/env bash
# A regular file that never gives its bytes, its read answering "try again" (EAGAIN) as a
# stalled network or FUSE mount does, is read as a stream is: the program waits a slice a
# frame without spinning (well under half a core), and SIGTERM, SIGINT and the window's close
# each end it within a second, with exit code 0 and no open-failure box; the frames tool
# draws its frames and says they came before the stage. The file is a trace pipe of a tracefs
# of the test's own (a trace instance that traces nothing), which needs root; without root
# or tracefs the test is skipped (77). Without root, a FUSE file would reproduce it, at the
# cost of fuse3's library and a server of its own.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 tool=$2 probe=$3
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the file that answers EAGAIN is a tracefs trace pipe, which needs root"
scratch
mkdir "$work/trace" "$work/run" "$work/run/out"
instance=quenlith-test-$$
in_tracefs() {  # COMMAND...: run where $work/trace is a tracefs (a mount namespace of its own)
  unshare -m sh -c 'mount -t tracefs nodev "$1" && shift && exec "$@"' - "$work/trace" "$@"
}
in_tracefs mkdir "$work/trace/instances/$instance" 2> /dev/null || skip "tracefs cannot be mounted here"
remove_instance() { in_tracefs rmdir "$work/trace/instances/$instance" 2> /dev/null; }
also_teardown=remove_instance
ln -s "$work/trace/instances/$instance/trace_pipe" "$work/run/stage02.dat"
kind=$(in_tracefs stat -L -c %F "$work/run/stage02.dat")
[ "$kind" = "regular empty file" ] || { echo "the trace pipe is a $kind, not a regular file"; exit 1; }
start_xvfb "$work"

cpu_seconds() {  # PID: user and system time so far
  awk -v tck="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); print ($12 + $13) / tck }' "/proc/$1/stat"
}

for action in TERM INT close; do
  what="$action while reading a file that answers EAGAIN"
  (cd "$work/run" && exec unshare -m sh -c 'mount -t tracefs nodev "$1" && exec setsid "$2"' - "$work/trace" "$program") 2> "$work/err" &
  app=$!
  "$probe" wait Quenlith 10 > /dev/null || { echo "$what: no window: $(head -c 300 "$work/err")"; exit 1; }
  before=$(cpu_seconds $app)
  sleep 1
  after=$(cpu_seconds $app)
  awk -v a="$before" -v b="$after" 'BEGIN { exit !(b - a < 0.5) }' ||
    { echo "$what: took $before to $after s of CPU in a second: it spins"; exit 1; }
  case $action in
    close) "$probe" close Quenlith > /dev/null ;;
    *) kill -"$action" $app ;;
  esac
  ended $app 1 || { echo "$what: still running a second later: $(head -c 300 "$work/err")"; exit 1; }
  app=
  [ $status -eq 0 ] || { echo "$what: exit code $status: $(head -c 300 "$work/err")"; exit 1; }
  "$probe" wait @dialog 0 > /dev/null 2>&1 && { echo "$what: the open-failure box is on screen"; exit 1; }
done

(cd "$work/run" && in_tracefs timeout 30 "$tool" --out out --frames 1,50) 2> "$work/err"
code=$?
[ $code -eq 1 ] || { echo "the frames tool on a file that answers EAGAIN: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
grep -qx "quenlith-frames: 2 of the listed frames (up to frame 50) were drawn before stage02.dat had been read (it was still arriving): they show no stage" "$work/err" ||
  { echo "the frames tool on a file that answers EAGAIN: stderr says: $(head -c 300 "$work/err")"; exit 1; }
echo "a file that answers EAGAIN: read as a stream, no spinning; each signal and the close ended the program at once"
