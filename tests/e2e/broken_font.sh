#!/usr/bin/env bash
# With the only face fontconfig offers damaged (its glyph table overwritten: it opens and
# sizes, and then draws nothing), the stage still runs to play and one line on stderr says
# why no text is drawn, as it does when there is no face at all.
set -u
tool=$1 data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/stage02.dat" "$work/"
mkdir "$work/out" "$work/fonts"
face=$(fc-match -f '%{file}' 'DejaVu Sans' 2> /dev/null)
[ -f "$face" ] && case $face in *.ttf) ;; *) face= ;; esac
[ -f "${face:-}" ] || face=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
python3 - "$face" "$work/fonts/broken.ttf" <<'PY' || { echo "cannot make the damaged face"; exit 1; }
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
tables = struct.unpack(">H", data[4:6])[0]
for i in range(tables):
    tag, _, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
    if tag == b"glyf":
        data[offset:offset + length] = b"\xff" * length
        break
else:
    sys.exit(1)
open(sys.argv[2], "wb").write(data)
PY
cat > "$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>$work/fonts</dir><cachedir>$work/cache</cachedir></fontconfig>
CONF
(cd "$work" && FONTCONFIG_FILE="$work/fonts.conf" timeout 20 "$tool" --out out --frames 190) 2> "$work/err"
code=$?
[ $code -eq 0 ] || { echo "exit code $code"; exit 1; }
[ -s "$work/out/frame-0190.png" ] || { echo "frame 190 was not written"; exit 1; }
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q 'cannot draw its glyphs' "$work/err" ||
  { echo "stderr says: $(cat "$work/err")"; exit 1; }
echo "broken font: ran to play, one line said why there is no text"
