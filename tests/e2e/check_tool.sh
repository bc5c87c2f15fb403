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
[ "$(printf '%s\n' "$out" | wc -l)" -eq 4 ] || fail "warnings: $out"
[ "$(printf '%s\n' "$out" | head -1)" = "$work/bad.dat: note: the program reads only stage02.dat, in its working directory: copy this file there under that name to play it" ] || fail "the file's name: $out"
out=$(check --quiet "$work/bad.dat"); code=$?
[ $code -eq 1 ] && [ "$out" = "$work/bad.dat: 2 warnings, 0 objects, name \"Test\"" ] || fail "--quiet: $code $out"
# --verbose counts what each object shows in play; what shows nothing is a warning either way.
printf 'Object,Sphere,-100,0,30\nObject,Sphere,900,0,10\n' > "$work/stage02.dat"
out=$(cd "$work" && check --verbose); code=$?
expected='stage02.dat:1: note: the object at (-100, 0) shows 14747 pixels
stage02.dat:2: warning: the object at (900, 0) lies wholly outside the view: nothing of it is seen
stage02.dat: 1 warning, 2 objects, no name'
[ $code -eq 1 ] && [ "$out" = "$expected" ] || fail "--verbose: $code $out"
cp "$data/stage02.dat" "$work/"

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
# Past what a stage file may hold: refused with 2, not checked (a sparse file, so nothing is
# written to make it).
truncate -s 65M "$work/big.dat"
out=$(check "$work/big.dat" 2> "$work/err")
code=$?
[ $code -eq 2 ] || fail "a 65 MB file: exit code $code"
[ -z "$out" ] || fail "a 65 MB file was checked: $(head -c 300 <<< "$out")"
[ "$(cat "$work/err")" = "quenlith-check: cannot read $work/big.dat: longer than 64 MB, the most a stage file may hold" ] ||
  fail "a 65 MB file: stderr says: $(head -c 300 "$work/err")"
rm -f "$work/big.dat"
check --no-such-option > /dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown option was taken"

# A FIFO or a device is refused at once (opening a FIFO would wait for a writer for ever).
mkfifo "$work/fifo"
for case in "$work/fifo|a FIFO" "/dev/zero|a character device"; do
  file=${case%%|*} kind=${case#*|}
  timeout 20 "$tool" "$file" > /dev/null 2> "$work/err"; code=$?
  [ $code -eq 2 ] || fail "$file: exit code $code"
  [ "$(cat "$work/err")" = "quenlith-check: cannot read $file: not a regular file ($kind)" ] || fail "$file: $(cat "$work/err")"
done

# A report that cannot be written is the checker's failure: said on stderr, exit 2.
for case in "/dev/full|No space left on device" "closed|Bad file descriptor"; do
  where=${case%%|*} reason=${case#*|}
  if [ "$where" = closed ]; then check "$work/stage02.dat" >&- 2> "$work/err"; code=$?
  else check "$work/stage02.dat" > "$where" 2> "$work/err"; code=$?; fi
  [ $code -eq 2 ] || fail "output to $where: exit code $code"
  [ "$(cat "$work/err")" = "quenlith-check: cannot write the report: $reason" ] || fail "output to $where: $(cat "$work/err")"
done

# Names and options with bytes that steer a terminal are echoed escaped.
evil=$(printf 'evil\033]0;TITLE\a.dat')
cp "$work/stage02.dat" "$work/$evil"
out=$(check --quiet "$work/$evil")
[ "$out" = "$work/evil\x1B]0;TITLE\x07.dat: 0 warnings, 2 objects, name \"Test Stage\"" ] || fail "an evil name: $out"
check "$work/no$evil" 2> "$work/err"
[ "$(cat "$work/err")" = "quenlith-check: cannot read $work/noevil\x1B]0;TITLE\x07.dat: No such file or directory" ] || fail "an evil missing name: $(cat "$work/err")"
check "--$evil" 2> "$work/err"
[ "$(head -1 "$work/err")" = "quenlith-check: unknown option --evil\x1B]0;TITLE\x07.dat" ] || fail "an evil option: $(cat "$work/err")"

# Whatever the bytes, an answer: 0 or 1 and a summary for each file, never a crash (one
# process for them all, so the checker's state from file to file is under test as well).
files=("$data"/*.dat "$corpus"/*)
timeout 240 "$tool" --quiet "${files[@]}" > "$work/out" 2> "$work/err"
code=$?
[ $code -le 1 ] || fail "the corpus: exit code $code: $(head -c 500 "$work/err")"
[ "$(wc -l < "$work/out")" -eq ${#files[@]} ] || fail "the corpus: $(wc -l < "$work/out") summaries for ${#files[@]} files"
