#!/usr/bin/env bash
# The open-failure box under a virtual X display reads the same whatever the user's locale:
# its text area holds ink with LANG and LC_ALL unset, C and POSIX as in C.UTF-8, and those
# pictures are the same; UTF-8 locales that are installed draw text too.
set -u
. "$(dirname "$0")/xvfb.sh"
program=$1 probe=$2 compare=$3
scratch
start_xvfb "$work"
mkdir "$work/run"  # no stage02.dat

# Pixels that differ from the box's background above its button (the text), and whether the
# button is drawn: its top edge is the first row with a long unbroken run of them.
ink() {
  "$compare" --ink "$1"
}

box() {  # NAME ENV...
  local name=$1; shift
  (cd "$work/run" && exec env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE "$@" "$program") 2> "$work/$name.err" &
  app=$!
  "$probe" wait @dialog 10 > /dev/null || { echo "$name: no message box appeared; stderr: $(cat "$work/$name.err")"; exit 1; }
  # Drawn a moment after it is mapped: wait for its button.
  local text button
  for _ in $(seq 50); do
    "$probe" shot @dialog "$work/$name.ppm" || { echo "$name: no picture of the box"; exit 1; }
    read -r text button < <(ink "$work/$name.ppm")
    [ "$button" -gt 0 ] && break
    sleep 0.1
  done
  stop_program  # the box is drawn by a child, which goes with it
  # The next box must not be mistaken for this one.
  for _ in $(seq 100); do "$probe" wait @dialog 0 > /dev/null 2>&1 || break; sleep 0.05; done
  [ "$button" -gt 0 ] || { echo "$name: the box was never drawn"; exit 1; }
  [ "$text" -gt 40 ] || { echo "$name: the box's text area is empty ($text pixels of ink)"; exit 1; }
}

box utf8 LANG=C.UTF-8
for locale in unset C POSIX; do
  if [ $locale = unset ]; then box $locale; else box $locale LC_ALL=$locale; fi
  cmp -s "$work/$locale.ppm" "$work/utf8.ppm" || { echo "$locale: the box differs from the one in C.UTF-8"; exit 1; }
done
for locale in en_US.UTF-8 ja_JP.UTF-8; do
  locale -a 2> /dev/null | grep -qix "${locale/UTF-8/utf8}" && box "$locale" LANG=$locale
done
echo "message box: text drawn in every locale tried, the same picture in C, POSIX and C.UTF-8"
