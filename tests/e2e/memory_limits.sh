#!/usr/bin/env bash
# Inputs that would take all memory: one that never ends (/dev/zero) is given up past the
# limit (read a slice a frame, so given frames enough), and one whose rows would take more
# than the reader's budget (half the address space, when that is capped) takes the
# open-failure path; each says why on stderr, and the run goes on (exit code 0), no abort.
# The stage checker, past the reader's budget on such a file, says so and exits with 2.
set -u
. "$(dirname "$0")/xvfb.sh"
skip_under_emulator "the address-space caps would cap the emulator running the tools"
tool=$1 checker=$2
scratch
mkdir "$work/out"
expect() {  # WHAT STDERR_TEXT COMMAND...
  local what=$1 text=$2; shift 2
  (cd "$work" && timeout 60 "$@" --out out --frames "${frames:-2}") 2> "$work/err"
  local code=$?
  [ $code -eq 0 ] || { echo "$what: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
  grep -qF "$text" "$work/err" || { echo "$what: stderr says: $(head -c 300 "$work/err")"; exit 1; }
  grep -q "ファイルオープンに失敗しました" "$work/err" || { echo "$what: no open-failure message"; exit 1; }
}
ln -s /dev/zero "$work/stage02.dat"
frames=600 expect "/dev/zero" "longer than 64 MB" "$tool"
rm "$work/stage02.dat"
head -c 60000000 /dev/zero | tr '\0' '\n' > "$work/stage02.dat"
expect "60 MB of line feeds in 2 GB of address space" "MB, the most memory a stage may take here" \
  prlimit --as=2000000000 "$tool"
(cd "$work" && timeout 60 prlimit --as=2000000000 "$checker" --quiet stage02.dat) > "$work/check.out" 2> "$work/err"
code=$?
[ $code -eq 2 ] || { echo "the checker out of memory: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
grep -qx "quenlith-check: cannot read stage02.dat: its rows would take more than [0-9]* MB, the most memory a stage may take here" "$work/err" ||
  { echo "the checker out of memory: stderr says: $(head -c 300 "$work/err")"; exit 1; }
[ -s "$work/check.out" ] && { echo "the checker out of memory printed: $(head -c 300 "$work/check.out")"; exit 1; }
# The checker's notes of the rows count in the same budget: a file the program reads in 2 GB
# of address space, whose rows and notes would take more than the budget, the checker refuses
# in its one line, as the program refuses one whose rows alone would.
head -c 38000000 /dev/zero | tr '\0' '\n' > "$work/stage02.dat"
(cd "$work" && timeout 60 prlimit --as=2000000000 "$tool" --out out --frames 2) 2> "$work/err"
code=$?
[ $code -eq 0 ] && ! grep -q "the most memory a stage may take" "$work/err" ||
  { echo "38 MB of line feeds in 2 GB: exit code $code, stderr says: $(head -c 300 "$work/err")"; exit 1; }
(cd "$work" && timeout 60 prlimit --as=2000000000 "$checker" --quiet stage02.dat) > "$work/check.out" 2> "$work/err"
code=$?
[ $code -eq 2 ] || { echo "the checker's notes over the budget: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
grep -qx "quenlith-check: cannot read stage02.dat: its rows would take more than [0-9]* MB, the most memory a stage may take here" "$work/err" ||
  { echo "the checker's notes over the budget: stderr says: $(head -c 300 "$work/err")"; exit 1; }
# One byte over the limit, as a file and through a FIFO, is refused before a row is built of
# it: in an address space its rows would not fit in, it still says it is too long.
head -c $((64 * 1024 * 1024 + 1)) /dev/zero | tr '\0' '\n' > "$work/stage02.dat"
expect "a file of 64 MiB + 1 line feeds in 1 GB" "longer than 64 MB" prlimit --as=1000000000 "$tool"
# The limit itself is a size a stage file may have: a file of exactly 64 MiB (one comment line)
# is read, silently; one byte more is refused.
{ printf /; head -c $((64 * 1024 * 1024 - 2)) /dev/zero | tr '\0' a; echo; } > "$work/stage02.dat"
(cd "$work" && timeout 60 "$tool" --out out --frames 2) 2> "$work/err"
code=$?
[ $code -eq 0 ] && [ ! -s "$work/err" ] ||
  { echo "a file of exactly 64 MiB: exit code $code, stderr says: $(head -c 300 "$work/err")"; exit 1; }
{ printf /; head -c $((64 * 1024 * 1024 - 1)) /dev/zero | tr '\0' a; echo; } > "$work/stage02.dat"
expect "a file of 64 MiB + 1 bytes" "longer than 64 MB" "$tool"
# A file's size is asked first: one of a terabyte (sparse) is refused without a block for it.
mv "$work/stage02.dat" "$work/bytes"
truncate -s 1T "$work/stage02.dat"
expect "a file of a terabyte in 230 MB" "longer than 64 MB" \
  env QUENLITH_DEVICE_THREADS=1 prlimit --as=230000000 "$tool"
rm "$work/stage02.dat"
mkfifo "$work/stage02.dat"
# The writer's open blocks until the program opens the FIFO: bounded, like everything here.
timeout 120 sh -c 'cat "$1" > "$2"' writer "$work/bytes" "$work/stage02.dat" &
frames=600 expect "64 MiB + 1 line feeds through a FIFO in 1 GB" "longer than 64 MB" \
  prlimit --as=1000000000 "$tool"
wait
echo "memory limits: endless, too long and too costly inputs all took the open-failure path; the checker exited with 2"
