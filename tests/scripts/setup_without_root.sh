#!/usr/bin/env bash
# scripts/setup as an ordinary user: nothing missing needs no root and goes on to build;
# packages missing with no sudo give the install command and exit 1; with sudo, the install
# goes through it and waits for the package manager's lock. Every outside command it may call
# is a fake on a narrowed PATH, so nothing is installed or built.
set -u
repo=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/bin"
for tool in bash env id grep basename dirname cat rm; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/bin/bash
# Reports every package installed but those named in FAKE_MISSING.
for p in $FAKE_MISSING; do [ "$p" = "${!#}" ] && exit 1; done
printf 'install ok installed'
FAKE
printf '#!/bin/bash\necho "cmake $*" >> "$LOG"\n' > "$work/bin/cmake"
printf '#!/bin/bash\necho 2\n' > "$work/bin/nproc"
chmod 755 "$work/bin"/*

as_user=()
[ "$(id -u)" -eq 0 ] && as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
run_setup() {  # FAKE_MISSING
  : > "$work/log"; chmod 666 "$work/log"
  "${as_user[@]}" env -i PATH="$work/bin" LOG="$work/log" FAKE_MISSING="$1" \
    "$work/bin/bash" "$repo/scripts/setup" > "$work/out" 2> "$work/err"
}
fail() { echo "$1"; echo "stderr:"; cat "$work/err"; exit 1; }

run_setup ""
code=$?
[ $code -eq 0 ] || fail "nothing missing: exit code $code, not 0"
grep -q -- '--build build' "$work/log" || fail "nothing missing: the build did not go on"

run_setup "libsdl2-dev xvfb"
code=$?
[ $code -eq 1 ] || fail "missing packages without sudo: exit code $code, not 1"
grep -qx '  apt-get install libsdl2-dev xvfb' "$work/err" || fail "missing packages: no install command given"
[ -s "$work/log" ] && fail "missing packages: the build went on"
grep -q 'command not found' "$work/err" && fail "missing packages: a command was not found"

printf '#!/bin/bash\necho "sudo $*" >> "$LOG"\n' > "$work/bin/sudo"
chmod 755 "$work/bin/sudo"
run_setup "xvfb"
code=$?
[ $code -eq 0 ] || fail "with sudo: exit code $code, not 0"
grep -q '^sudo .*apt-get -o DPkg::Lock::Timeout=[1-9].* install .*xvfb' "$work/log" ||
  fail "with sudo: no install through sudo that waits for the lock: $(cat "$work/log")"
echo "setup: builds without root when nothing is missing; names the install command without sudo; installs through sudo"
