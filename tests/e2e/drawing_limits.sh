#!/usr/bin/env bash
# No limit of the process ends it with the runtime's abort while it draws. Where the device's
# threads cannot be made (a per-user process limit of 1 as an ordinary user) the frames are
# drawn on the calling thread, byte for byte the same, as they are in an address space of
# 200 MB; the example under tighter caps is drawn, or ends with exit code 1 and one line on
# stderr, and a large stage in 300 MB and more is drawn.
set -u
. "$(dirname "$0")/xvfb.sh"
skip_under_emulator "the process and address-space caps would cap the emulator running the tool"
tool=$1 data=$2
# As root, one run is made as nobody, who must reach the program wherever the clone lives
# (root's home is closed to others): the scratch folder is one anyone may enter, and the
# program is run from a copy there.
work=$(mktemp -d "${TMPDIR:-/tmp}/quenlith-limits.XXXXXX")
if [ "$(id -u)" -eq 0 ] && ! setpriv --reuid=65534 --regid=65534 --clear-groups test -x "$work/.."; then
  rm -rf "$work"
  work=$(mktemp -d /tmp/quenlith-limits.XXXXXX)
fi
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$tool" "$work/quenlith-frames"
tool=$work/quenlith-frames
frames=1,64,66,190

run() {  # NAME STAGE FRAMES COMMAND...: the frames in $work/NAME, stderr in $work/NAME.err
  local name=$1 stage=$2 list=$3; shift 3
  mkdir -m 777 "$work/$name"
  cp "$stage" "$work/$name/stage02.dat"
  (cd "$work/$name" && timeout 120 "$@" "$tool" --out . --frames "$list") 2> "$work/$name.err"
}

same_frames() {  # WHAT NAME
  for f in "$work/plain"/frame-*.png; do
    cmp -s "$f" "$work/$2/$(basename "$f")" || { echo "$1: $(basename "$f") differs"; exit 1; }
  done
}

export QUENLITH_DEVICE_THREADS=16
run plain "$data/stage02.dat" $frames env || { echo "unlimited run failed"; exit 1; }

# An ordinary user's process limit: as root, the run is made as nobody.
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
run nproc "$data/stage02.dat" $frames "${as_user[@]}" prlimit --nproc=1
code=$?
[ $code -eq 0 ] || { echo "process limit 1: exit code $code: $(head -c 300 "$work/nproc.err")"; exit 1; }
same_frames "process limit 1" nproc

run space "$data/stage02.dat" $frames prlimit --as=200000000
code=$?
[ $code -eq 0 ] || { echo "200 MB of address space: exit code $code: $(head -c 300 "$work/space.err")"; exit 1; }
same_frames "200 MB of address space" space

# Tighter caps, where fontconfig used to crash (SIGSEGV) as memory ran out under it: each run
# draws the same frames, text and all, or ends with exit code 1 and one line; never a signal.
for cap in 60 100 150; do
  for try in 1 2 3; do
    name="tight-$cap-$try"
    run "$name" "$data/stage02.dat" $frames prlimit --as=${cap}000000
    code=$?
    err="$work/$name.err"
    if [ $code -eq 0 ]; then
      [ -s "$err" ] && { echo "$cap MB of address space: drawn, but stderr says: $(head -c 300 "$err")"; exit 1; }
      same_frames "$cap MB of address space" "$name"
    else
      [ $code -eq 1 ] || { echo "$cap MB of address space: exit code $code: $(head -c 300 "$err")"; exit 1; }
      [ "$(cat "$err")" = "quenlith: out of memory" ] ||
        { echo "$cap MB of address space: stderr says: $(head -c 300 "$err")"; exit 1; }
    fi
  done
done

# 400,000 objects on the device's 16 threads: what the frame takes does not grow with the
# threads (their stacks and heaps), so that 300 MB draw it as they would for one thread, every
# time, and whichever thread takes memory first.
awk 'BEGIN { srand(1); print "StageName,Big";
  for (i = 0; i < 400000; i++)
    if (i % 2) printf "Object,Box,%d,%d,20,20,20\n", int(rand() * 300) - 150, int(rand() * 220) - 110;
    else printf "Object,Sphere,%d,%d,10\n", int(rand() * 300) - 150, int(rand() * 220) - 110 }' \
  > "$work/big.dat"
for cap in 300 900 1300; do
  run "big-$cap" "$work/big.dat" 2 prlimit --as=${cap}000000
  code=$?
  err="$work/big-$cap.err"
  [ $code -eq 0 ] && [ ! -s "$err" ] ||
    { echo "400,000 objects in $cap MB: exit code $code, stderr says: $(head -c 300 "$err")"; exit 1; }
done
echo "drawing limits: no thread to spare drew the same bytes, and no memory to spare ended in order"
