# Shared by the scripts: step banners and installing missing Debian packages.

step() { printf '\n== %s\n' "$*"; }

# Where need_packages keeps apt-get's whole output; the terminal gets one line per package.
APT_LOG=${APT_LOG:-build/apt.log}

# Installs the named Debian packages that are not installed yet, one apt-get call each, so that
# each gets its own line. Installing needs root: another user goes through sudo, and without
# sudo the script says so and fails.
need_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  _as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "missing Debian packages: ${missing[*]}. Installing them needs root, and sudo is not installed: run this script as root." >&2
      return 1
    fi
    _as_root=(sudo)
    sudo -v || return 1  # asks for the password now, not in the middle of a line
  fi

  step "installing Debian packages (apt-get's output: $APT_LOG)"
  mkdir -p "$(dirname "$APT_LOG")"
  : >"$APT_LOG"
  _apt_step "updating the package lists" update || return 1
  for pkg in "${missing[@]}"; do
    _apt_step "installing $pkg" install -y --no-install-recommends "$pkg" || return 1
  done
}

# _apt_step TEXT ARG...: runs apt-get ARG... as root with its output in APT_LOG, on one line
# "TEXT ... done"; on failure shows the end of the log.
_apt_step() {
  local text=$1
  shift
  printf '%s ... ' "$text"
  if "${_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@" >>"$APT_LOG" 2>&1 </dev/null; then
    echo done
    return 0
  fi
  echo failed
  tail -n 20 "$APT_LOG" >&2
  echo "apt-get $1 failed; its whole output is in $APT_LOG" >&2
  return 1
}
