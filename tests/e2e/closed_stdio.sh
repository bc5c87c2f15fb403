#!/usr/bin/env bash
# Started with stdout and stderr closed, or stderr alone, the program still runs and closes
# normally: nothing it or its libraries write to stderr can reach the display connection.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2 data=$3
scratch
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
    if ended $app 0; then
      echo "$closed closed: no window; the program ended with $status"
    else
      echo "$closed closed: no window after 30 s; the program waits in $(cat /proc/$app/wchan)"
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
  ended $app 2 || { echo "$closed closed: the close was ignored"; exit 1; }
  app=
  [ $status -eq 0 ] || { echo "$closed closed: exit code $status"; exit 1; }
done
echo "closed stdio: the program ran and closed normally"
