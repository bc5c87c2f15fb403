#!/usr/bin/env bash
# A picture written to a full disk (a small tmpfs filled up) fails with its one line and
# leaves the picture that was there whole, with nothing of the new one beside it: the frames
# tool's frames (exit code 1) and the preview's P (it goes on). Mounting the tmpfs needs a
# mount namespace of our own (root, or a user namespace): without one, skipped (77).
set -u
if [ -z "${QUENLITH_IN_MOUNT_NAMESPACE:-}" ] && unshare -m true 2> /dev/null; then
  QUENLITH_IN_MOUNT_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
. "$(dirname "$0")/xvfb.sh"
frames=$1 preview=$2 probe=$3 compare=$4 data=$5
skip() { echo "skipped: $*"; exit 77; }
[ -n "${QUENLITH_IN_MOUNT_NAMESPACE:-}" ] || skip "no mount namespace of our own"
scratch
disk=$work/disk
mkdir "$disk"
mount -t tmpfs -o size=1m quenlith-full "$disk" 2> /dev/null || skip "cannot mount a tmpfs"
also_teardown='umount "$disk" 2> /dev/null'
fill() { dd if=/dev/zero of="$disk/fill" bs=4k 2> /dev/null; sync; }
leftovers() {  # FOLDER: what is there besides the expected names
  ls -A "$1" | grep -vx -e stage02.dat -e 'stage02-frame-0190.png' -e 'frame-0190.png' | tr '\n' ' '
}

cp "$data/stage02.dat" "$work/stage02.dat"
mkdir "$disk/out"
# What is there is the first frame, all black: a picture smaller than the new one, whose
# space given back would not hold it.
(cd "$work" && timeout 60 "$frames" --out disk/out --frames 1 2> "$work/err") ||
  fail "the frames tool could not write to the tmpfs: $(cat "$work/err")"
mv "$disk/out/frame-0001.png" "$disk/out/frame-0190.png"
cp "$disk/out/frame-0190.png" "$work/kept.png"
fill
(cd "$work" && timeout 60 "$frames" --out disk/out --frames 190 2> "$work/err")
code=$?
[ $code -eq 1 ] || fail "the frames tool on a full disk: exit code $code"
[ "$(cat "$work/err")" = "quenlith-frames: cannot write the picture disk/out/frame-0190.png: No space left on device" ] ||
  fail "the frames tool on a full disk said: $(head -c 300 "$work/err")"
cmp -s "$disk/out/frame-0190.png" "$work/kept.png" || fail "the frames tool's failed write spoilt the frame there"
[ -z "$(leftovers "$disk/out")" ] || fail "the frames tool's failed write left: $(leftovers "$disk/out")"
rm "$disk/fill"

start_xvfb "$work"
mkdir "$disk/edit"
cp "$data/stage02.dat" "$disk/edit/stage02.dat"
out=$work/out err=$work/err
: > "$err"
title="edit/stage02.dat - Quenlith preview"
(cd "$disk/edit" && exec "$preview" stage02.dat > "$out" 2> "$err") &
app=$!
"$probe" wait "$title" 10 > /dev/null || fail "no window titled $title"
picture=$disk/edit/stage02-frame-0190.png
"$probe" key "$title" p || fail "cannot press P"
poll 3 test -s "$picture" || fail "P wrote no picture"
poll 3 grep -q "^wrote " "$out" || fail "P said nothing of the picture it wrote"
cp "$work/kept.png" "$picture"
fill
"$probe" key "$title" p || fail "cannot press P"
poll 3 grep -q "cannot write" "$err" || fail "P on a full disk said nothing"
[ "$(cat "$err")" = "quenlith-preview: cannot write the picture ./stage02-frame-0190.png: No space left on device" ] ||
  fail "P on a full disk said: $(head -c 300 "$err")"
cmp -s "$picture" "$work/kept.png" || fail "P's failed write spoilt the picture there"
[ -z "$(leftovers "$disk/edit")" ] || fail "P's failed write left: $(leftovers "$disk/edit")"
closes "$probe" "$title" || fail "after P on a full disk: $seen"
echo "full disk: the frames tool and P each said so in a line and left the picture there whole"
