#!/usr/bin/env bash
# In a memory cgroup of 700 MB (made here: cgroup v2 under the root, else a v1 child of the
# process's own memory group), the reader's budget is what the group leaves, halved: 64 MiB of
# line feeds take the open-failure path with the one line naming that budget, and the stage
# checker refuses 22 MB of them with exit code 2, where the kernel used to kill both (137).
# And the room is asked at each load: a preview started in 1,500 MB whose group is then cut to
# 300 MB refuses the next save too big for that in its one line, keeps its last picture and
# goes on, where it used to be killed reading on with the budget of its first load.
# Making a cgroup needs root and a writable cgroup file system: without them, skipped (77).
set -u
. "$(dirname "$0")/xvfb.sh"
tool=$1 checker=$2 preview=$3 probe=$4 compare=$5 data=$6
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

echo $((1500 * 1000 * 1000)) > "$group/$limit_file" || { echo "cannot set $group/$limit_file"; exit 1; }
start_xvfb "$work"
sample=$(cat "$data/stage02.dat")
frames=$tool
stage_frames sample || { echo "the frames tool failed on the example stage"; exit 1; }
mkdir "$work/edit"
cp "$work/sample/stage02.dat" "$work/edit/stage02.dat"
out=$work/preview.out err=$work/preview.err
(cd "$work/edit" && echo $BASHPID > "$group/cgroup.procs" && exec "$preview" stage02.dat > "$out" 2> "$err") &
app=$!
title="edit/stage02.dat - Quenlith preview"
"$probe" wait "$title" 10 > /dev/null || fail "no window titled $title"
wait_for_frame 5 "$probe" "$compare" "$work/sample/frame-0190.png" "$title" ||
  fail "the preview's first picture is not frame 190: $seen"
echo $((300 * 1000 * 1000)) > "$group/$limit_file" || fail "cannot lower $group/$limit_file"
# 600,000 boxes: some 200 MB of rows, within half of 1,500 MB but not of what 300 MB leave.
awk 'BEGIN { print "StageName,Big"; for (i = 0; i < 600000; i++)
  printf "Object,Box,%d,%d,1,1,1\n", i % 300 - 150, i % 220 - 110 }' > "$work/edit/new.dat"
mv "$work/edit/new.dat" "$work/edit/stage02.dat"
# Until it says so, or ends.
poll 60 sh -c 'grep -q "cannot read" "$1" || ! kill -0 "$2" 2> /dev/null' - "$err" "$app"
kill -0 "$app" 2> /dev/null || { wait "$app"; fail "the preview ended with code $? after its limit was lowered"; }
[ "$(wc -l < "$err")" -eq 1 ] &&
  grep -qx "quenlith-preview: cannot read stage02.dat: its rows would take more than [0-9]* MB, the most memory a stage may take here; the last picture is kept" "$err" ||
  fail "the preview's save past the lowered limit: stderr says: $(head -c 300 "$err")"
mb=$(sed -n 's/.*more than \([0-9]*\) MB.*/\1/p' "$err")
[ "$mb" -le 150 ] || fail "the preview named $mb MB, more than 300 MB leave"
closes "$probe" "$title*" || fail "after the refused save: $seen"
echo "cgroup memory: in 700 MB the frames tool took the open-failure path and the checker refused, each naming the budget; a preview whose limit was lowered refused the next save in its one line"
