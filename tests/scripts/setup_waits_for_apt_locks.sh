#!/usr/bin/env bash
# scripts/setup while other processes hold apt's locks: it waits (the package lists' lock
# first, then dpkg's front end's), says which lock, the holder's pid and command, the time
# waited and the limit, and installs once they are freed; a lock still held at the limit
# gives one line and exit 1 with no advice to become root; a lock apt finds taken in the
# moment after the wait is waited for again. The locks are files of this test's, held with
# fcntl as apt holds its own, and apt-get is a fake that refuses, as apt does, while one is
# held, so nothing is installed.
set -u
repo=$1
work=$(mktemp -d)
holders=()
cleanup() {
  local pid
  for pid in "${holders[@]}"; do kill "$pid" 2> /dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

copy=$work/repo
mkdir -p "$copy/scripts" "$copy/build" "$work/lists" "$work/dpkg"
cp "$repo/scripts/setup" "$repo/scripts/packages.sh" "$copy/scripts/"
locks="$work/lists/lock $work/dpkg/lock-frontend $work/dpkg/lock"
touch $locks
# The interpreter itself, not a wrapper that starts it: its command line is the holder's.
python=$(python3 -c 'import sys; print(sys.executable)') || { echo "no python3 to hold a lock with"; exit 1; }

# Holds the lock named with fcntl, as apt does, until killed; says so in READY.
cat > "$work/hold" <<'HOLD'
import fcntl, sys, time
lock = open(sys.argv[1], "w")
fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
open(sys.argv[2], "w").close()
time.sleep(600)
HOLD
hold() {  # LOCK: the holder's pid in $holder
  rm -f "$work/ready"
  "$python" "$work/hold" "$1" "$work/ready" &
  holder=$!
  holders+=("$holder")
  for _ in $(seq 100); do [ -e "$work/ready" ] && return; sleep 0.05; done
  echo "the holder of $1 did not take it"; exit 1
}

mkdir "$work/bin"
for tool in bash env id grep basename dirname cat rm mkdir tail stat sleep tr wc; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
printf '#!/bin/bash\nexec "$@"\n' > "$work/bin/sudo"
cat > "$work/bin/dpkg-query" <<'FAKE'
#!/bin/bash
[ "${!#}" = xvfb ] && exit 1
printf 'install ok installed'
FAKE
cat > "$work/bin/cmake" <<'FAKE'
#!/bin/bash
echo "cmake $*" >> "$LOG"
FAKE
printf '#!/bin/bash\necho 2\n' > "$work/bin/nproc"
# apt-get: refuses as apt does while any of the locks is held (and once more when REFUSE
# exists, as when another process takes a lock first), else notes its arguments.
cat > "$work/bin/apt-get" <<FAKE
#!/bin/bash
if [ -e "$work/refuse" ]; then
  rm "$work/refuse"; echo "refused" >> "\$LOG"
  echo "E: Could not get lock $work/lists/lock. It is held by process 1 (elsewhere)" >&2; exit 100
fi
for lock in $locks; do
  if ! "$python" -c 'import fcntl, sys; fcntl.lockf(open(sys.argv[1], "w"), fcntl.LOCK_EX | fcntl.LOCK_NB)' "\$lock" 2> /dev/null; then
    echo "held \$lock" >> "\$LOG"
    echo "E: Could not get lock \$lock. It is held by process 9 (x)" >&2; exit 100
  fi
done
echo "apt-get \$*" >> "\$LOG"
case " \$* " in *" install "*) echo "pmstatus:xvfb:80.0000:Installed xvfb" ;; esac
FAKE
chmod 755 "$work/bin"/*

run() {  # [ENV=VALUE...]: scripts/setup in the background, its pid in $setup
  : > "$work/log"
  env -i PATH="$work/bin" LOG="$work/log" QUENLITH_APT_LOCKS="$locks" "$@" \
    "$work/bin/bash" "$copy/scripts/setup" > "$work/out" 2> "$work/err" &
  setup=$!
}
fail() { echo "$1"; echo "stdout:"; cat "$work/out"; echo "stderr:"; cat "$work/err"; echo "log:"; cat "$work/log"; exit 1; }
seen() {  # TEXT: waits up to 10 s for a line of stdout holding TEXT
  for _ in $(seq 100); do grep -qF -- "$1" "$work/out" && return; sleep 0.1; done
  return 1
}

# The lists' lock, then dpkg's (taken before the first is freed), then neither.
hold "$work/lists/lock"
lists_holder=$holder
run
seen "scripts/setup: waiting for apt's lock $work/lists/lock, held by process $lists_holder ($python $work/hold" ||
  fail "the lists' lock: no line names it and its holder"
grep -q 'so far, 10 min at most$' "$work/out" || fail "the lists' lock: the line gives no time waited and limit"
sleep 2
hold "$work/dpkg/lock-frontend"
dpkg_holder=$holder
kill "$lists_holder"
seen "scripts/setup: waiting for apt's lock $work/dpkg/lock-frontend, held by process $dpkg_holder (" ||
  fail "dpkg's lock: no line names it and its holder"
sleep 2
[ -s "$work/log" ] && fail "apt-get or the build ran while a lock was held"
echo "freed" >> "$work/log"
kill "$dpkg_holder"
wait "$setup"
code=$?
[ $code -eq 0 ] || fail "freed locks: exit code $code, not 0"
[ "$(sed -n 1p "$work/log")" = freed ] && grep -q '^apt-get .* update$' "$work/log" &&
  grep -q '^apt-get .* install .*xvfb$' "$work/log" && grep -q '^cmake --build' "$work/log" ||
  fail "once the locks were freed, the lists were not updated, xvfb installed and the build run"
grep -q '^held' "$work/log" && fail "apt-get was run while a lock was held"
grep -qx 'scripts/setup: unpacking and setting up 100%' "$work/out" || fail "the install's progress stops short of 100 %"

# A lock held past the limit: one line, exit 1, and nothing run.
hold "$work/dpkg/lock"
run QUENLITH_APT_LOCK_LIMIT=2
wait "$setup"
code=$?
[ $code -eq 1 ] || fail "past the limit: exit code $code, not 1"
[ "$(wc -l < "$work/err")" -eq 1 ] && grep -q "^scripts/setup: gave up after 2 s waiting for apt's lock $work/dpkg/lock, held by process $holder (.*); run this again once it is done$" "$work/err" ||
  fail "past the limit: stderr is not the one line that says so"
grep -qi -e "as root" -e sudo -e "apt-get install" "$work/out" "$work/err" && fail "past the limit: advice about root or sudo"
[ -s "$work/log" ] && fail "past the limit: apt-get or the build ran"
kill "$holder"

# A lock apt finds taken though the wait found none free: waited for and tried again.
touch "$work/refuse"
run
wait "$setup"
code=$?
[ $code -eq 0 ] || fail "a lock taken in the moment: exit code $code, not 0"
[ "$(grep -c -e '^refused' -e '^apt-get .* update$' "$work/log")" -eq 2 ] || fail "a lock taken in the moment: update not tried again"
echo "setup: waits for the lists' lock and dpkg's naming each holder, goes on once they are freed," \
  "gives up at the limit in one line, tries again when apt finds a lock taken"
