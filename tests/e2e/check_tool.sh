#!/usr/bin/env bash
# The stage checker's exit codes and summaries, and every sample and fuzz-corpus file checked
# without a crash (the sanitizer build runs this too).
set -u
. "$(dirname "$0")/xvfb.sh"
tool=$1 data=$2 corpus=$3
scratch
# No run may hang the test: each is given ten seconds (the whole corpus four minutes).
check() { timeout 10 "$tool" "$@"; }
fail() { echo "$*"; exit 1; }

cp "$data/stage02.dat" "$work/"
out=$(cd "$work" && check) || fail "the sample stage: exit code $?"
[ "$out" = 'stage02.dat: 0 warnings, 2 objects, name "Test Stage"' ] || fail "the sample stage: $out"

printf 'StageName,Test\nObject,Sphere,1,2\nObjcet,Box\n' > "$work/bad.dat"
out=$(check "$work/bad.dat"); code=$?
[ $code -eq 1 ] || fail "warnings: exit code $code"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 3 ] || fail "warnings: $out"
out=$(check --quiet "$work/bad.dat"); code=$?
[ $code -eq 1 ] && [ "$out" = "$work/bad.dat: 2 warnings, 0 objects, name \"Test\"" ] || fail "--quiet: $code $out"

# A file that cannot be read: exit 2 with the system's reason, the other files still checked.
mkdir "$work/dir"
for case in "missing.dat|No such file or directory" "dir|Is a directory"; do
  file=${case%%|*} reason=${case#*|}
  out=$(check "$work/$file" "$work/stage02.dat" 2> "$work/err"); code=$?
  [ $code -eq 2 ] || fail "$file: exit code $code"
  grep -q "cannot read $work/$file: $reason" "$work/err" || fail "$file: $(cat "$work/err")"
  [ "$out" = "$work/stage02.dat: 0 warnings, 2 objects, name \"Test Stage\"" ] || fail "$file: the next file: $out"
done
# The worst file decides: one that cannot be read, then one with warnings, is still 2.
check "$work/missing.dat" "$work/bad.dat" > /dev/null 2>&1
code=$?
[ $code -eq 2 ] || fail "an unreadable file, then warnings: exit code $code"
# Past what a stage file may hold (an input that never ends): refused with 2, not checked.
out=$(check /dev/zero 2> "$work/err")
code=$?
[ $code -eq 2 ] || fail "/dev/zero: exit code $code"
[ -z "$out" ] || fail "/dev/zero was checked: $(head -c 300 <<< "$out")"
[ "$(cat "$work/err")" = "quenlith-check: cannot read /dev/zero: longer than a stage file may be (64 MB)" ] ||
  fail "/dev/zero: stderr says: $(head -c 300 "$work/err")"
check --no-such-option > /dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown option was taken"

# Whatever the bytes, an answer: 0 or 1 and a summary for each file, never a crash (one
# process for them all, so the checker's state from file to file is under test as well).
files=("$data"/*.dat "$corpus"/*)
timeout 240 "$tool" --quiet "${files[@]}" > "$work/out" 2> "$work/err"
code=$?
[ $code -le 1 ] || fail "the corpus: exit code $code: $(head -c 500 "$work/err")"
[ "$(wc -l < "$work/out")" -eq ${#files[@]} ] || fail "the corpus: $(wc -l < "$work/out") summaries for ${#files[@]} files"
