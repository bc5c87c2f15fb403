# Sourced by the end-to-end scripts; what they share:
#   scratch                 makes a scratch folder, $work, and tears everything down at exit:
#                           the program first, then the display (a program left without its
#                           display may never end), then the folder
#   start_xvfb DIR [SIZE]   a virtual X display of its own (the server picks a free number),
#                           exported as DISPLAY; its pid in $xvfb
#   ended PID SECONDS       waits at most SECONDS for a child to end; then reaps it and its exit
#                           code is in $status; false (and nothing reaped) if it still runs
#   stop_program            ends the program ($app), what it started and its session, at once
#   poll SECONDS COMMAND... runs the command until it succeeds, for SECONDS at most
#   wait_for_frame SECONDS PROBE COMPARE FRAME.png [TITLE]
#                           looks at the window "Quenlith" (or TITLE) until it shows that frame
#                           exactly; false when it did not in time, with what was seen in $seen
#   stage_frames NAME...    for each shell variable NAME holding a stage's text: the stage as
#                           $work/NAME/stage02.dat and the frames tool's ($frames) frame 190 of it
#                           beside it, frame-0190.png; false when the tool fails
#   closes PROBE TITLE      closes the window as its close button does: the program ($app) ends
#                           within 3 s with code 0, else false with what happened in $seen
#   fail MESSAGE            says why the script fails, then what the program printed (in $out and
#                           $err, where the script keeps them), and ends the script with 1; a
#                           script may define its own
#   skip_under_emulator WHY ends the script as skipped (exit 77), saying WHY, when it runs
#                           under a user-mode emulator
# A script may set $also_teardown to a command run between the program's end and the display's.
# Every wait here is bounded, so a script fails in seconds with what it saw, never at the time-out.

# No session bus here, with or without a display. Without its address, libdbus (which SDL
# asks for one, even when the display cannot be opened) forks to start a bus, and under the
# sanitizers such a fork can hang in the child for ever (its allocator's lock held by another
# thread); an address that is not there fails at once.
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/quenlith-no-session-bus"

ended() {
  local pid=$1 steps i
  steps=$(awk -v s="$2" 'BEGIN { print int(s * 20) }')
  for ((i = 0; i < steps; i++)); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.05
  done
  kill -0 "$pid" 2> /dev/null && return 1
  wait "$pid" 2> /dev/null
  status=$?
  return 0
}

poll() {
  local steps i
  steps=$(awk -v s="$1" 'BEGIN { print int(s * 20) }')
  shift
  for ((i = 0; i < steps; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  "$@"
}

stop_program() {
  [ -n "${app:-}" ] || return 0
  # Each of these may find nothing to end; under `set -e` (the benchmarks) that is no failure.
  kill -KILL -- "-$app" 2> /dev/null || true  # its session, when it was started in one of its own
  pkill -KILL -P "$app" 2> /dev/null || true  # what it forked (the message box's child)
  kill -KILL "$app" 2> /dev/null || true
  ended "$app" 5 || echo "the program (pid $app) still runs 5 s after SIGKILL" >&2
  app=
}

stop_display() {
  [ -n "${xvfb:-}" ] || return 0
  kill "$xvfb" 2> /dev/null || true
  ended "$xvfb" 5 || { kill -KILL "$xvfb" 2> /dev/null; ended "$xvfb" 2 || true; }
  xvfb=
}

teardown() {
  stop_program
  if [ -n "${also_teardown:-}" ]; then eval "$also_teardown" || true; fi
  stop_display
  if [ -n "${work:-}" ]; then
    chmod -R u+rwx "$work" 2> /dev/null
    rm -rf "$work"
  fi
}

scratch() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/quenlith-e2e.XXXXXX") || { echo "no scratch folder"; exit 1; }
  trap teardown EXIT
  # Stopped from outside (ctest's time-out, a ^C), the teardown still runs.
  trap 'exit 143' TERM
  trap 'exit 130' INT
}

start_xvfb() {
  command -v Xvfb > /dev/null || { echo "Xvfb is missing"; exit 1; }
  rm -f "$1/display"
  Xvfb -displayfd 3 -screen 0 "${2:-1024x768x24}" -nolisten tcp 3> "$1/display" 2> /dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
  [ -s "$1/display" ] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$1/display")"
}

wait_for_frame() {
  local seconds=$1 probe=$2 compare=$3 frame=$4 title=${5:-Quenlith} steps i
  steps=$(awk -v s="$seconds" 'BEGIN { print int(s * 4) }')
  seen="nothing"
  for ((i = 0; i < steps; i++)); do
    if [ -n "${app:-}" ] && ! kill -0 "$app" 2> /dev/null; then
      seen="the program ended"
      return 1
    fi
    if "$probe" shot "$title" "$work/window.ppm" 2> "$work/shot.err"; then
      seen=$("$compare" --exact "$frame" "$work/window.ppm") && return 0
    else
      seen="no picture of the window: $(cat "$work/shot.err")"
    fi
    sleep 0.25
  done
  return 1
}

# A user-mode emulator (qemu-user, as binfmt_misc starts it for another processor's programs)
# runs each program inside its own process, so a limit set on the program (its address space,
# its processes) binds the emulator too, and a test of such a limit cannot hold its meaning.
# The emulator answers a program's questions about itself (/proc/self), not about another
# process: a child of this shell reads the shell's executable as the kernel sees it.
skip_under_emulator() {
  local exe
  exe=$(readlink "/proc/$$/exe")
  case "$exe" in
    *qemu*)
      echo "skipped: $1, under the emulator $exe"
      exit 77 ;;
  esac
}

stage_frames() {
  local stage
  for stage in "$@"; do
    mkdir -p "$work/$stage"
    printf '%s\n' "${!stage}" > "$work/$stage/stage02.dat"
    (cd "$work/$stage" && "$frames" --out . --frames 190 > /dev/null) || return 1
  done
}

closes() {
  "$1" close "$2" || { seen="cannot close the window"; return 1; }
  ended "$app" 3 || { seen="still running 3 s after the close"; return 1; }
  app=
  [ "$status" -eq 0 ] || { seen="exit code $status after the close"; return 1; }
}

fail() {
  echo "$*"
  if [ -n "${out:-}${err:-}" ]; then
    echo "--- the program's output:"
    cat ${out:+"$out"} ${err:+"$err"} 2> /dev/null
  fi
  exit 1
}
