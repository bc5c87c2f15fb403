#!/usr/bin/env bash
# Runs the Windows build under Wine on a virtual X display with the example stage, looks at
# its window until the banner has ended, and compares it with frame 190 of our own build from
# the frames tool.
#   wine_compare.sh QUENLITH_EXE FRAMES_TOOL X11_PROBE IMAGE_COMPARE DATA_DIR
set -u
. "$(dirname "$0")/xvfb.sh"
exe=$1 frames=$2 probe=$3 compare=$4 data=$5
scratch
also_teardown='WINEPREFIX=$work/prefix timeout 20 wineserver -k 2> /dev/null'
cp "$data/stage02.dat" "$work/"
mkdir "$work/ours"
(cd "$work" && timeout 60 "$frames" --out ours --frames 190) || { echo "the frames tool failed"; exit 1; }

# A Japanese UTF-8 locale, so that Wine's ANSI code page is 932.
mkdir "$work/locales"
localedef -i ja_JP -f UTF-8 "$work/locales/ja_JP.UTF-8" || { echo "localedef failed"; exit 1; }
export LOCPATH=$work/locales
japanese() { env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$@"; }
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

start_xvfb "$work"

japanese timeout 120 wineboot -i > /dev/null 2>&1
(cd "$work" && exec env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 wine "$exe") > /dev/null 2>&1 &
app=$!
"$probe" wait Quenlith 60 > /dev/null || { echo "the Windows build showed no window"; exit 1; }
# Wine presents without waiting for a retrace here: once the banner is over the picture
# holds still, and it is looked at until it matches ours, for 30 seconds at most.
said="no picture of the window"
matched=
for _ in $(seq 120); do
  kill -0 $app 2> /dev/null || { echo "the Windows build ended before its picture matched: $said"; exit 1; }
  if "$probe" shot Quenlith "$work/wine.ppm" 2> /dev/null; then
    said=$("$compare" "$work/ours/frame-0190.png" "$work/wine.ppm") && { matched=yes; break; }
  fi
  sleep 0.25
done
[ -n "$matched" ] || { echo "the Windows build's window never matched frame 190 in 30 s: $said"; exit 1; }
"$probe" close Quenlith
ended $app 10 || { echo "the Windows build did not end after the close"; exit 1; }
app=
[ $status -eq 0 ] || { echo "the Windows build exited with $status"; exit 1; }
echo "$said"
