#!/usr/bin/env bash
# scripts/setup and scripts/run as an ordinary user: nothing missing needs no root and goes
# on to build (scripts/run only the program, then runs it); packages missing with no sudo
# give the install command and exit 1, naming the script the user ran; with sudo, the
# package lists are updated and the install goes through it (its waits for apt's locks
# are setup_waits_for_apt_locks.sh's). The terminal shows progress, the log the detail; a failed build says why
# and where the log is. Every outside command it may call is a fake on a narrowed PATH, so
# nothing is installed or built. The scripts run from a copy in a scratch folder, so that
# the clone may live where the ordinary user cannot go (root's home).
set -u
repo=$1
as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
work=$(mktemp -d)
chmod 755 "$work"
# TMPDIR may lie inside a folder the ordinary user cannot enter: then /tmp serves.
if ! "${as_user[@]}" test -x "$work"; then
  rm -rf "$work"
  work=$(mktemp -d -p /tmp)
  chmod 755 "$work"
fi
trap 'rm -rf "$work"' EXIT

copy=$work/repo
mkdir -p "$copy/scripts" "$copy/data" "$copy/build"
cp "$repo/scripts/setup" "$repo/scripts/run" "$repo/scripts/packages.sh" "$copy/scripts/"
printf '#!/bin/bash\necho "quenlith in $PWD $*" >> "$LOG"\n' > "$copy/build/quenlith"
chmod 755 "$copy/build/quenlith"

mkdir "$work/bin"
for tool in bash env id grep basename dirname cat rm mkdir tail stat sleep tr; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/bin/bash
# Reports every package installed but those named in FAKE_MISSING.
for p in $FAKE_MISSING; do [ "$p" = "${!#}" ] && exit 1; done
printf 'install ok installed'
FAKE
cat > "$work/bin/cmake" <<'FAKE'
#!/bin/bash
# A build's kind of output; FAKE_BUILD_FAILS makes it fail as a compiler error does.
echo "cmake $*" >> "$LOG"
case " $* " in
  *" --build "*)
    printf '[ 10%%] Building CXX object a.o\nIn file included from a.cpp:1:\n[ 60%%] Building CXX object b.o\n'
    [ -z "$FAKE_BUILD_FAILS" ] || { echo "b.cpp:7:3: error: planted"; exit 2; }
    echo "[100%] Built target quenlith" ;;
  *) echo "-- Configuring done" ;;
esac
FAKE
printf '#!/bin/bash\necho 2\n' > "$work/bin/nproc"
chmod 755 "$work/bin"/*
[ -n "${as_user[*]}" ] && chown -R 65534:65534 "$copy"

run() {  # SCRIPT FAKE_MISSING [FAKE_BUILD_FAILS]
  : > "$work/log"; chmod 666 "$work/log"
  "${as_user[@]}" env -i PATH="$work/bin" LOG="$work/log" FAKE_MISSING="$2" FAKE_BUILD_FAILS="${3:-}" \
    QUENLITH_APT_LOCKS="$work/no-lock" \
    "$work/bin/bash" "$copy/scripts/$1" > "$work/out" 2> "$work/err"
}
fail() { echo "$1"; echo "stdout:"; cat "$work/out"; echo "stderr:"; cat "$work/err"; exit 1; }

run setup ""
code=$?
[ $code -eq 0 ] || fail "nothing missing: exit code $code, not 0"
grep -q -- '--build build' "$work/log" || fail "nothing missing: the build did not go on"
grep -q -- '--target' "$work/log" && fail "scripts/setup builds only some targets: $(cat "$work/log")"
grep -qx 'scripts/setup: building everything 100%' "$work/out" || fail "nothing missing: no build percentage shown"
grep -q 'Building CXX' "$work/out" && fail "the build's own lines reach the terminal"
grep -q 'Building CXX object b.o' "$copy/build/setup.log" || fail "the build's own lines are not in build/setup.log"

run run ""
code=$?
[ $code -eq 0 ] || fail "scripts/run: exit code $code, not 0"
grep -qx 'cmake --build build -j 2 --target quenlith' "$work/log" ||
  fail "scripts/run does not build the program alone: $(cat "$work/log")"
grep -qx "quenlith in $copy/data " "$work/log" || fail "scripts/run did not run the program in data/: $(cat "$work/log")"

run run "libsdl2-dev xvfb"
code=$?
[ $code -eq 1 ] || fail "missing packages without sudo: exit code $code, not 1"
grep -qx 'scripts/run: these Debian packages are missing: libsdl2-dev xvfb' "$work/err" ||
  fail "missing packages: the message does not name scripts/run and the packages"
grep -qx '  apt-get install libsdl2-dev xvfb' "$work/err" || fail "missing packages: no install command given"
[ -s "$work/log" ] && fail "missing packages: the build went on"
grep -q 'command not found' "$work/err" && fail "missing packages: a command was not found"

cat > "$work/bin/sudo" <<'FAKE'
#!/bin/bash
# apt's status lines as an install through sudo writes them.
echo "sudo $*" >> "$LOG"
case " $* " in
  *" install "*) printf 'pmstatus:xvfb:20.0000:Unpacking xvfb\nSetting up xvfb\npmstatus:xvfb:100.0000:Installed xvfb\n' ;;
esac
FAKE
chmod 755 "$work/bin/sudo"
run setup "xvfb"
code=$?
[ $code -eq 0 ] || fail "with sudo: exit code $code, not 0"
install=$(grep -n '^sudo .*apt-get .* install .*xvfb' "$work/log" | cut -d: -f1)
[ -n "$install" ] || fail "with sudo: no install through sudo: $(cat "$work/log")"
update=$(grep -n '^sudo .*apt-get .* update$' "$work/log" | cut -d: -f1)
[ -n "$update" ] && [ "$update" -lt "$install" ] ||
  fail "with sudo: the package lists are not updated before the install: $(cat "$work/log")"
grep -qx 'scripts/setup: installing 1 missing Debian package through sudo: xvfb' "$work/out" ||
  fail "with sudo: what is installed is not shown"
grep -qx 'scripts/setup: unpacking and setting up 100%' "$work/out" || fail "with sudo: no install percentage shown"
grep -q 'Setting up xvfb' "$work/out" && fail "with sudo: apt's own lines reach the terminal"
grep -q -- '--build build' "$work/log" || fail "with sudo: the build did not go on"

run setup "" fails
code=$?
[ $code -eq 1 ] || fail "a failing build: exit code $code, not 1"
grep -qx 'b.cpp:7:3: error: planted' "$work/err" || fail "a failing build: the compiler's error is not shown"
grep -qx "scripts/setup: building everything failed; all it said is in $copy/build/setup.log" "$work/err" ||
  fail "a failing build: the log is not named"
echo "setup: from a folder any user may enter, builds without root when nothing is missing (scripts/run" \
  "only the program); names the script and the install command without sudo; updates and installs" \
  "through sudo; progress on the terminal, detail and failures in build/setup.log"
