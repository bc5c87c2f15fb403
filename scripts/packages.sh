# Sourced by the other scripts: `need_packages PACKAGE...` installs whichever of the Debian
# packages are missing. Nothing missing needs no root at all. Missing ones are installed as
# root, or through sudo when it is there; with neither, the user is told the one command to
# run as root, and the script stops with 1.

# dpkg-query's answer for one package, so that a test can stand in for it.
package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

need_packages() {
  local missing=() p
  for p in "$@"; do
    package_installed "$p" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo > /dev/null 2>&1; then
      printf '%s: these Debian packages are missing: %s\n' "$(basename "$0")" "${missing[*]}" >&2
      printf 'Install them as root, then run this again:\n  apt-get install %s\n' "${missing[*]}" >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  # A freshly booted machine often has an unattended upgrade holding the lock: wait for it
  # a while instead of failing at once.
  local apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -qq)
  if ! "${apt[@]}" update || ! "${apt[@]}" install -y --no-install-recommends "${missing[@]}"; then
    printf '%s: installing %s failed; install them as root and run this again:\n  apt-get install %s\n' \
      "$(basename "$0")" "${missing[*]}" "${missing[*]}" >&2
    exit 1
  fi
}
