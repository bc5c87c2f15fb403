#!/usr/bin/env bash
# Started with stdout and stderr closed, or stderr alone, the program still runs and closes
# normally: nothing it or its libraries write to stderr can reach the display connection.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2 data=$3
work=$(mktemp -d)
trap 'kill -KILL ${app:-} 2>/dev/null; kill ${xvfb:-} 2>/dev/null; rm -rf "$work"' EXIT
cp "$data/stage02.dat" "$work/"
start_xvfb "$work"

for closed in "stdout and stderr" "stderr"; do
  # A fontconfig file that is not there makes fontconfig write to stderr at once.
  if [ "$closed" = stderr ]; then
    (cd "$work" && exec env FONTCONFIG_FILE=/nonexistent.conf "$program" 2>&-) > /dev/null &
  else
    (cd "$work" && exec env FONTCONFIG_FILE=/nonexistent.conf "$program" >&- 2>&-) &
  fi
  app=$!
  if ! "$probe" wait Quenlith 30 > /dev/null; then
    if kill -0 $app 2> /dev/null; then
      echo "$closed closed: no window after 30 s; the program waits in $(cat /proc/$app/wchan)"
    else
      wait $app
      echo "$closed closed: no window; the program ended with $?"
    fi
    exit 1
  fi
  sleep 1
  # The closed descriptors were filled with /dev/null before anything could take them.
  for fd in 1 2; do
    target=$(readlink "/proc/$app/fd/$fd")
    [ "$target" = /dev/null ] || { echo "$closed closed: descriptor $fd is $target"; exit 1; }
  done
  "$probe" close Quenlith || { echo "$closed closed: the window went away"; exit 1; }
  for _ in $(seq 40); do kill -0 $app 2> /dev/null || break; sleep 0.05; done
  kill -0 $app 2> /dev/null && { echo "$closed closed: the close was ignored"; exit 1; }
  wait $app
  code=$?
  [ $code -eq 0 ] || { echo "$closed closed: exit code $code"; exit 1; }
  app=
done
echo "closed stdio: the program ran and closed normally"
