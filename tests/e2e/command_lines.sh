#!/usr/bin/env bash
# The programs' command lines. All four answer --help and --version on stdout with exit 0
# and nothing on stderr, with no display at all (a program that went on to open its window
# would fail here), and exit 1 saying so when stdout cannot take the answer; the tools take
# -h for --help, "--" as the end of their options, and name an unknown option printably with
# exit 2; the program ignores any other command line, so it goes on to its window and finds
# no display. The frames tool makes its output folder and the folder's parents
# when they are missing, and says once, before running, when it cannot.
set -u
program=$1 frames=$2 check=$3 version=$4 data=$5 preview=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# In a folder without a stage file, without a display.
run() {  # PROGRAM ARGUMENTS...
  (cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work" \
     timeout 20 "$@") > "$work/out" 2> "$work/err"
}

# program | arguments | exit code | stream | a line it must hold (grep -x)
while IFS='|' read -r name arguments code stream line; do
  [ -n "$name" ] || continue
  case $name in
    quenlith) path=$program ;; quenlith-frames) path=$frames ;; quenlith-check) path=$check ;;
    *) path=$preview ;;
  esac
  line=${line//VERSION/$version}
  read -r -a args <<< "$arguments"
  run "$path" "${args[@]}"
  got=$?
  what="$name $arguments"
  [ $got -eq "$code" ] || { fail "$what: exit code $got, not $code; stderr: $(cat "$work/err")"; continue; }
  grep -qx -- "$line" "$work/$stream" || fail "$what: $stream holds no line \"$line\": $(cat "$work/$stream")"
  if [ "$code" -eq 0 ]; then
    [ -s "$work/err" ] && fail "$what: stderr is not empty: $(cat "$work/err")"
    case $arguments in --help) for option in --help --version; do
      grep -qE -- "^ *(-[a-z], )?$option " "$work/out" || fail "$what: the help does not name $option"
    done ;; esac
  fi
done <<'CASES'
quenlith|--help|0|out|usage: quenlith
quenlith|--version|0|out|quenlith VERSION
quenlith-frames|--help|0|out|usage: quenlith-frames --out DIR --frames LIST .*
quenlith-frames|--version|0|out|quenlith-frames VERSION
quenlith-frames|--out x --frames 1 --version|0|out|quenlith-frames VERSION
quenlith-check|--help|0|out|usage: quenlith-check \[--quiet . --verbose\] \[FILE\.\.\.\]
quenlith-check|--version|0|out|quenlith-check VERSION
quenlith-preview|--help|0|out|usage: quenlith-preview \[--verbose\] \[FILE\]
quenlith-preview|--version|0|out|quenlith-preview VERSION
quenlith-frames|-h|0|out|usage: quenlith-frames --out DIR --frames LIST .*
quenlith-check|-h|0|out|usage: quenlith-check \[--quiet . --verbose\] \[FILE\.\.\.\]
quenlith-preview|-h|0|out|usage: quenlith-preview \[--verbose\] \[FILE\]
quenlith-frames|--frobnicate|2|err|quenlith-frames: unknown option --frobnicate
quenlith-check|--frobnicate|2|err|quenlith-check: unknown option --frobnicate
quenlith-preview|--frobnicate|2|err|quenlith-preview: unknown option --frobnicate
quenlith-preview|a.dat b.dat|2|err|quenlith-preview: unexpected argument b.dat
quenlith-frames|--out|2|err|quenlith-frames: --out needs a value
quenlith-check|-- --help|2|err|quenlith-check: cannot read --help: No such file or directory
quenlith|--frobnicate|1|err|quenlith: creating the window failed: no display could be opened .*
quenlith|--help --version|1|err|quenlith: creating the window failed: no display could be opened .*
quenlith|-h|1|err|quenlith: creating the window failed: no display could be opened .*
quenlith|--Version|1|err|quenlith: creating the window failed: no display could be opened .*
CASES

# An answer that cannot be written is a failure: exit 1 and a line saying so.
for path in "$program" "$frames" "$check" "$preview"; do
  name=$(basename "$path")
  for question in --help --version; do
    (cd "$work/empty" && env -u DISPLAY timeout 20 "$path" "$question") > /dev/full 2> "$work/err"
    got=$?
    [ $got -eq 1 ] || fail "$name $question into a full disk: exit code $got, not 1"
    [ "$(cat "$work/err")" = "$name: cannot write the answer: No space left on device" ] ||
      fail "$name $question into a full disk: stderr says: $(cat "$work/err")"
  done
done
# An unknown option's bytes are shown, not sent to the terminal.
run "$preview" $'--\x1b[2J'
grep -qxF -- 'quenlith-preview: unknown option --\x1B[2J' "$work/err" ||
  fail "an unknown option with an escape: stderr says: $(cat -v "$work/err")"

# The frames tool: a missing folder and its parents are made.
mkdir "$work/stage"
cp "$data/stage02.dat" "$work/stage/"
(cd "$work/stage" && timeout 60 "$frames" --out "$work/made/a/b" --frames 1,2) 2> "$work/err"
got=$?
[ $got -eq 0 ] || fail "frames into a missing folder: exit code $got, not 0; stderr: $(cat "$work/err")"
for n in 0001 0002; do
  [ "$(head -c 4 "$work/made/a/b/frame-$n.png" 2> /dev/null | od -An -tx1 | tr -d ' ')" = 89504e47 ] ||
    fail "frames into a missing folder: no picture frame-$n.png"
done
# A folder that cannot be made (a file stands in its path): said once, and nothing is run.
touch "$work/stage/file"
(cd "$work/stage" && timeout 60 "$frames" --out file/a --frames 1,2) 2> "$work/err"
got=$?
[ $got -eq 1 ] || fail "frames into a folder that cannot be made: exit code $got, not 1"
[ "$(cat "$work/err")" = "quenlith-frames: cannot make the folder file/a: Not a directory" ] ||
  fail "frames into a folder that cannot be made: stderr says: $(cat "$work/err")"

[ $failures -eq 0 ] || exit 1
echo "command lines: --help and --version answered by all four without a display; any other" \
  "command line ignored by the program; the frames tool makes its folder"
