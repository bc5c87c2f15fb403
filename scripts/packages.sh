# Sourced by the other scripts: `need_packages PACKAGE...` installs whichever of the Debian
# packages are missing. Nothing missing needs no root at all. Missing ones are installed as
# root, or through sudo when it is there; with neither, the user is told the one command to
# run as root, and the script stops with 1. apt's own output goes to build/setup.log; the
# terminal shows what is installed and how far it is (show_progress, which the build's
# output goes through too).

# The script the user ran, as messages name it: scripts/run and scripts/test hand theirs to
# scripts/setup.
script_name=${QUENLITH_SCRIPT:-scripts/$(basename "$0")}
mkdir -p build
setup_log=$PWD/build/setup.log

# dpkg-query's answer for one package, so that a test can stand in for it.
package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Runs COMMAND with its output (stdout and stderr) copied into the log, showing the
# percentages it announces, make's "[ 42%]" and apt's status lines, as one line after LABEL:
# rewritten in place on a terminal, elsewhere a line at each quarter. A phase that another
# follows, and the last one when COMMAND succeeds, is shown at 100 %: apt's last status line
# says less. Its exit code is COMMAND's.
show_progress() {  # LABEL COMMAND...
  local label=$1 line phase='' now percent shown=-1 code=1
  shift
  while IFS= read -r line; do
    if [[ $line =~ ^(.*)quenlith-progress-exit:([0-9]+)$ ]]; then
      code=${BASH_REMATCH[2]}
      [ -z "${BASH_REMATCH[1]}" ] || printf '%s\n' "${BASH_REMATCH[1]}" >> "$setup_log"
      break
    fi
    printf '%s\n' "$line" >> "$setup_log"
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      now=$label
    elif [[ $line =~ ^dlstatus:[^:]*:([0-9]+) ]]; then
      now=downloading
    elif [[ $line =~ ^pmstatus:[^:]*:([0-9]+) ]]; then
      now="unpacking and setting up"
    else
      continue
    fi
    percent=${BASH_REMATCH[1]}
    if [ "$now" != "$phase" ]; then
      [ $shown -ge 0 ] && show_percent 100 $shown
      [ -t 1 ] && [ $shown -ge 0 ] && printf '\n'
      phase=$now shown=-1
    fi
    [ "$percent" -gt "$shown" ] || continue
    show_percent "$percent" $shown
    shown=$percent
  done < <("$@" 2>&1; echo "quenlith-progress-exit:$?")
  [ "$code" -ne 0 ] || [ $shown -lt 0 ] || show_percent 100 $shown
  if [ -t 1 ] && [ $shown -ge 0 ]; then printf '\n'; fi
  return "$code"
}

show_percent() {  # PERCENT SHOWN: of $phase
  if [ -t 1 ]; then
    [ "$1" -gt "$2" ] && printf '\r%s: %s %3d%%' "$script_name" "$phase" "$1"
  elif [ "$2" -lt 0 ] || [ $(($1 / 25)) -gt $(($2 / 25)) ]; then
    printf '%s: %s %d%%\n' "$script_name" "$phase" "$1"
  fi
  return 0
}

# After a failed step: the log's lines that say why (compilers', CMake's and apt's errors,
# else its last lines), and where the whole of it is.
show_failure() {  # WHAT
  local said
  said=$(grep -E -m 10 'error:|Error|^E: ' "$setup_log" || true)
  [ -n "$said" ] || said=$(tail -n 15 "$setup_log")
  printf '%s\n' "$said" >&2
  printf '%s: %s failed; all it said is in %s\n' "$script_name" "$1" "$setup_log" >&2
}

# apt's locks: that of the package lists (apt-get update) and dpkg's, its front end's and its
# own (apt-get install). A test names others.
read -r -a apt_locks <<< "${QUENLITH_APT_LOCKS:-/var/lib/apt/lists/lock /var/lib/dpkg/lock-frontend /var/lib/dpkg/lock}"
apt_lock_limit=${QUENLITH_APT_LOCK_LIMIT:-600}  # seconds

# The first of apt's locks that another process holds and that process, as "PATH PID", or
# nothing. apt and dpkg lock with fcntl, so the kernel's table of record locks names the
# holder of each (/proc/locks: its pid and the device and inode of the file), for any user.
apt_lock_holder() {
  local path dev inode key _ kind pid where
  for path in "${apt_locks[@]}"; do
    read -r dev inode 2> /dev/null < <(stat -L -c '%d %i' "$path" 2> /dev/null) || continue
    key=$(printf '%02x:%02x:%d' $(( ((dev >> 8) & 0xfff) | ((dev >> 32) & ~0xfff) )) \
      $(( (dev & 0xff) | ((dev >> 12) & ~0xff) )) "$inode")
    # "1: POSIX  ADVISORY  WRITE 1234 fe:00:408225 0 EOF"; a waiter's line has "->" after "1:".
    while read -r _ kind _ _ pid where _; do
      [ "$kind" != "->" ] && [ "$where" = "$key" ] && { echo "$path $pid"; return; }
    done < /proc/locks
  done
}

# A process as messages name it: its pid and command line (on one line, printable).
process_named() {  # PID
  local command=''
  [ -r "/proc/$1/cmdline" ] && command=$(tr -c '[:print:]' ' ' < "/proc/$1/cmdline" 2> /dev/null)
  command=${command% }
  [ ${#command} -le 80 ] || command="${command:0:77}..."
  if [ -n "$command" ]; then printf 'process %s (%s)' "$1" "$command"; else printf 'process %s' "$1"; fi
}

seconds_named() {  # SECONDS
  if [ "$1" -ge 60 ] && [ $(($1 % 60)) -eq 0 ]; then printf '%d min' $(($1 / 60)); else printf '%d s' "$1"; fi
}

# Waits while another process holds one of apt's locks (a daily or unattended upgrade soon
# after boot), saying which, who holds it, for how long we have waited and the limit: at once,
# when the holder changes and every five seconds, a line each (one rewritten in place would
# break where the terminal wraps it). All waits of one install share the limit;
# past it, one line and exit 1.
apt_lock_waited_since=''
wait_for_apt_locks() {
  local held waited said='' said_at=0 path pid
  while held=$(apt_lock_holder) && [ -n "$held" ]; do
    read -r path pid <<< "$held"
    [ -n "$apt_lock_waited_since" ] || apt_lock_waited_since=$SECONDS
    waited=$((SECONDS - apt_lock_waited_since))
    if [ $waited -ge "$apt_lock_limit" ]; then
      printf '%s: gave up after %s waiting for apt'"'"'s lock %s, held by %s; run this again once it is done\n' \
        "$script_name" "$(seconds_named "$apt_lock_limit")" "$path" "$(process_named "$pid")" >&2
      exit 1
    fi
    if [ "$held" != "$said" ] || [ $((waited - said_at)) -ge 5 ]; then
      printf '%s: waiting for apt'"'"'s lock %s, held by %s: %s so far, %s at most\n' "$script_name" "$path" \
        "$(process_named "$pid")" "$(seconds_named "$waited")" "$(seconds_named "$apt_lock_limit")"
      said=$held said_at=$waited
    fi
    sleep 1
  done
}

# Runs apt-get with ARGS once none of apt's locks is held, again when another process took
# one first (apt says so and gives up at once); its output goes to the log, or through
# show_progress with --progress.
apt_get() {  # [--progress] ARGS...
  local shown=() from code said
  : >> "$setup_log"
  if [ "$1" = --progress ]; then shown=(show_progress installing); shift; fi
  while :; do
    wait_for_apt_locks
    from=$(($(stat -c %s "$setup_log") + 1))
    code=0
    if [ ${#shown[@]} -gt 0 ]; then
      "${shown[@]}" "${apt[@]}" "$@" || code=$?
    else
      "${apt[@]}" "$@" >> "$setup_log" 2>&1 || code=$?
    fi
    [ $code -ne 0 ] || return 0
    said=$(tail -c "+$from" "$setup_log" | grep -m 1 -e '^E: Could not get lock' -e '^E: Unable to lock' \
      -e '^E: Unable to acquire the dpkg frontend lock') || return $code
    # A holder the lock table does not show (one in another container): apt named it.
    [ -n "$apt_lock_waited_since" ] || apt_lock_waited_since=$SECONDS
    if [ $((SECONDS - apt_lock_waited_since)) -ge "$apt_lock_limit" ]; then
      printf '%s: gave up after %s waiting for apt'"'"'s lock: %s\n' "$script_name" \
        "$(seconds_named "$apt_lock_limit")" "${said#E: }" >&2
      exit 1
    fi
    sleep 1
  done
}

need_packages() {
  local missing=() p
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0

  local as_root=() how=''
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null 2>&1; then
      printf '%s: these Debian packages are missing: %s\n' "$script_name" "${missing[*]}" >&2
      printf 'Install them as root, then run this again:\n  apt-get install %s\n' "${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo) how=' through sudo'
  fi
  local count="${#missing[@]} missing Debian packages"
  [ ${#missing[@]} -gt 1 ] || count="1 missing Debian package"
  printf '%s: installing %s%s: %s\n' "$script_name" "$count" "$how" "${missing[*]}"
  # apt's messages in English, which apt_get reads to tell a lock taken from other failures.
  local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -qq)
  if ! apt_get update || ! apt_get --progress -o APT::Status-Fd=1 install -y --no-install-recommends "${missing[@]}"; then
    show_failure "installing ${missing[*]}"
    exit 1
  fi
}
