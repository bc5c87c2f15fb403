#!/usr/bin/env bash
# With no usable font (fontconfig lists no face), the stage still runs to play and one line
# on stderr says why no text is drawn.
set -u
. "$(dirname "$0")/xvfb.sh"
tool=$1 data=$2
scratch
cp "$data/stage02.dat" "$work/"
mkdir "$work/out"
cat > "$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><cachedir>$work/cache</cachedir></fontconfig>
CONF
(cd "$work" && FONTCONFIG_FILE="$work/fonts.conf" timeout 20 "$tool" --out out --frames 190) 2> "$work/err"
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
[ -s "$work/out/frame-0190.png" ] || { echo "frame 190 was not written"; exit 1; }
[ "$(grep -c 'no font face found' "$work/err")" -eq 1 ] || { echo "stderr says: $(cat "$work/err")"; exit 1; }
echo "no font: ran to play, one line said why there is no text"
