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

# Copies a command's output (on stdin) into the log and shows the percentages it announces,
# make's "[ 42%]" and apt's status lines, as one line after LABEL: rewritten in place on a
# terminal, elsewhere a line at each quarter.
show_progress() {  # LABEL
  local label=$1 line phase='' now percent shown=-1
  while IFS= read -r line; do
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
      [ -t 1 ] && [ $shown -ge 0 ] && printf '\n'
      phase=$now shown=-1
    fi
    [ "$percent" -gt "$shown" ] || continue
    if [ -t 1 ]; then
      printf '\r%s: %s %3d%%' "$script_name" "$phase" "$percent"
    elif [ $shown -lt 0 ] || [ $((percent / 25)) -gt $((shown / 25)) ]; then
      printf '%s: %s %d%%\n' "$script_name" "$phase" "$percent"
    fi
    shown=$percent
  done
  if [ -t 1 ] && [ $shown -ge 0 ]; then printf '\n'; fi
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
  # A freshly booted machine often has an unattended upgrade holding the lock: wait for it
  # a while instead of failing at once.
  local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq)
  if ! "${apt[@]}" update >> "$setup_log" 2>&1 ||
    ! "${apt[@]}" -o APT::Status-Fd=1 install -y --no-install-recommends "${missing[@]}" 2>&1 |
      show_progress installing; then
    show_failure "installing ${missing[*]}"
    printf 'Install them as root and run this again:\n  apt-get install %s\n' "${missing[*]}" >&2
    exit 1
  fi
}
