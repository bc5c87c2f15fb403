# Sourced by the window tests: `start_xvfb DIR [SIZE]` starts a virtual X display of its own
# (the server picks a free number) and exports DISPLAY; its pid is in $xvfb.

# No session bus here, with or without a display. Without its address, libdbus (which SDL
# asks for one, even when the display cannot be opened) forks to start a bus, and under the
# sanitizers such a fork can hang in the child for ever (its allocator's lock held by another
# thread); an address that is not there fails at once.
export DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/quenlith-no-session-bus"
start_xvfb() {
  command -v Xvfb > /dev/null || { echo "Xvfb is missing"; exit 1; }
  rm -f "$1/display"
  Xvfb -displayfd 3 -screen 0 "${2:-1024x768x24}" -nolisten tcp 3> "$1/display" 2> /dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.05; done
  [ -s "$1/display" ] || { echo "Xvfb did not start"; exit 1; }
  export DISPLAY=":$(cat "$1/display")"
}
