#!/usr/bin/env bash
# Inputs that would take all memory: one that never ends (/dev/zero) is given up past the
# limit, and one whose reading runs out of memory (address space capped) takes the
# open-failure path; each says why on stderr, and the run goes on (exit code 0), no abort.
# The stage checker, out of memory on such a file, says so and exits with 2.
set -u
. "$(dirname "$0")/xvfb.sh"
tool=$1 checker=$2
scratch
mkdir "$work/out"
expect() {  # WHAT STDERR_TEXT COMMAND...
  local what=$1 text=$2; shift 2
  (cd "$work" && timeout 60 "$@" --out out --frames 2) 2> "$work/err"
  local code=$?
  [ $code -eq 0 ] || { echo "$what: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
  grep -qF "$text" "$work/err" || { echo "$what: stderr says: $(head -c 300 "$work/err")"; exit 1; }
  grep -q "ファイルオープンに失敗しました" "$work/err" || { echo "$what: no open-failure message"; exit 1; }
}
ln -s /dev/zero "$work/stage02.dat"
expect "/dev/zero" "longer than 64 MB" "$tool"
rm "$work/stage02.dat"
head -c 60000000 /dev/zero | tr '\0' '\n' > "$work/stage02.dat"
expect "60 MB of line feeds in 2 GB of address space" "out of memory" prlimit --as=2000000000 "$tool"
(cd "$work" && timeout 60 prlimit --as=2000000000 "$checker" --quiet stage02.dat) > "$work/check.out" 2> "$work/err"
code=$?
[ $code -eq 2 ] || { echo "the checker out of memory: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
[ "$(cat "$work/err")" = "quenlith-check: cannot check stage02.dat: out of memory" ] ||
  { echo "the checker out of memory: stderr says: $(head -c 300 "$work/err")"; exit 1; }
[ -s "$work/check.out" ] && { echo "the checker out of memory printed: $(head -c 300 "$work/check.out")"; exit 1; }
echo "memory limits: an endless input and an exhausted memory both took the open-failure path; the checker exited with 2"
