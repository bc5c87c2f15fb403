#!/usr/bin/env bash
# Runs the Windows build under Wine on a virtual X display with the example stage, takes a
# picture of its window once the banner has ended, and compares it with frame 190 of our
# own build from the frames tool.
#   wine_compare.sh QUENLITH_EXE FRAMES_TOOL X11_PROBE IMAGE_COMPARE DATA_DIR
set -u
. "$(dirname "$0")/xvfb.sh"
exe=$1 frames=$2 probe=$3 compare=$4 data=$5
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null; [ -n "${app:-}" ] && kill $app 2>/dev/null; WINEPREFIX=$work/prefix wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
cp "$data/stage02.dat" "$work/"

# A Japanese UTF-8 locale, so that Wine's ANSI code page is 932.
mkdir "$work/locales"
localedef -i ja_JP -f UTF-8 "$work/locales/ja_JP.UTF-8" || { echo "localedef failed"; exit 1; }
export LOCPATH=$work/locales
japanese() { env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$@"; }
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

start_xvfb "$work"

japanese wineboot -i > /dev/null 2>&1
(cd "$work" && exec env LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 wine "$exe") > /dev/null 2>&1 &
app=$!
"$probe" wait Quenlith 60 > /dev/null || { echo "the Windows build showed no window"; exit 1; }
# Wine presents without waiting for a retrace here; 6 s are far past frame 184 at any pace.
sleep 6
"$probe" shot Quenlith "$work/wine.ppm" || exit 1
"$probe" close Quenlith
for _ in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
kill -0 $app 2>/dev/null && { echo "the Windows build did not end after the close"; exit 1; }
wait $app
code=$?
[ $code -eq 0 ] || { echo "the Windows build exited with $code"; exit 1; }
app=

mkdir "$work/ours"
(cd "$work" && "$frames" --out ours --frames 190) || exit 1
"$compare" "$work/ours/frame-0190.png" "$work/wine.ppm"
