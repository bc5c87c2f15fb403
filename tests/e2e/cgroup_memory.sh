#!/usr/bin/env bash
# In a memory cgroup of 700 MB (made here: cgroup v2 under the root, else a v1 child of the
# process's own memory group), the reader's budget is what the group leaves, halved: 64 MiB of
# line feeds take the open-failure path with the one line naming that budget, and the stage
# checker refuses 22 MB of them with exit code 2, where the kernel used to kill both (137).
# Making a cgroup needs root and a writable cgroup file system: without them, skipped (77).
set -u
. "$(dirname "$0")/xvfb.sh"
tool=$1 checker=$2
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "making a cgroup needs root"
group=
if grep -qw memory /sys/fs/cgroup/cgroup.controllers 2> /dev/null; then
  group=/sys/fs/cgroup/quenlith-test-$$
  grep -qw memory /sys/fs/cgroup/cgroup.subtree_control ||
    echo +memory > /sys/fs/cgroup/cgroup.subtree_control 2> /dev/null ||
    skip "the root cgroup does not hand on its memory controller"
  limit_file=memory.max
else
  own=$(sed -n 's/^[0-9]*:\([^:]*,\)\{0,1\}memory\(,[^:]*\)\{0,1\}:\(.*\)$/\3/p' /proc/self/cgroup)
  [ -n "$own" ] && [ -d "/sys/fs/cgroup/memory$own" ] || skip "no memory cgroup (v2 or v1) here"
  group=/sys/fs/cgroup/memory${own%/}/quenlith-test-$$
  limit_file=memory.limit_in_bytes
fi
mkdir "$group" 2> /dev/null || skip "cannot make a cgroup at $group"
scratch
also_teardown='rmdir "$group" 2> /dev/null'
echo $((700 * 1000 * 1000)) > "$group/$limit_file" || { echo "cannot set $group/$limit_file"; exit 1; }

in_group() {  # COMMAND...: run in the group, from $work
  (cd "$work" && exec timeout 120 sh -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' - "$group" "$@")
}
budget_ok() {  # WHAT: the budget named in $work/err is at most half the group's limit
  local mb
  mb=$(sed -n 's/.*more than \([0-9]*\) MB, the most memory a stage may take here$/\1/p' "$work/err" | head -1)
  [ -n "$mb" ] || { echo "$1: stderr names no budget: $(head -c 300 "$work/err")"; exit 1; }
  [ "$mb" -le 350 ] || { echo "$1: the budget named, $mb MB, is more than the group leaves"; exit 1; }
}

head -c $((64 * 1024 * 1024)) /dev/zero | tr '\0' '\n' > "$work/stage02.dat"
mkdir "$work/out"
in_group "$tool" --out out --frames 2 2> "$work/err"
code=$?
[ $code -eq 0 ] || { echo "frames tool on 64 MiB of line feeds in 700 MB: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
grep -q "ファイルオープンに失敗しました" "$work/err" || { echo "frames tool in 700 MB: no open-failure message"; exit 1; }
budget_ok "frames tool in 700 MB"

head -c $((22 * 1000 * 1000)) /dev/zero | tr '\0' '\n' > "$work/stage02.dat"
in_group "$checker" --quiet stage02.dat > "$work/out.txt" 2> "$work/err"
code=$?
[ $code -eq 2 ] || { echo "checker on 22 MB of line feeds in 700 MB: exit code $code: $(head -c 300 "$work/err")"; exit 1; }
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q "^quenlith-check: cannot read stage02.dat: its rows" "$work/err" ||
  { echo "checker in 700 MB: stderr says: $(head -c 300 "$work/err")"; exit 1; }
budget_ok "checker in 700 MB"
echo "cgroup memory: in 700 MB the frames tool took the open-failure path and the checker refused, each naming the budget"
