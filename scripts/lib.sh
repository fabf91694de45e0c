# Shared by the scripts: step banners and installing missing Debian packages.

step() { printf '\n== %s\n' "$*"; }

# Where need_packages keeps apt-get's whole output, every install of every script appended; the
# terminal gets one line per package.
APT_LOG=${APT_LOG:-build/apt.log}

# The packages of scripts/test-windows (the MinGW-w64 build, Wine, the zip's texts and its check),
# which scripts/test installs before its first stage, each on a line of the terminal.
WINDOWS_PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev tzdata g++-mingw-w64-x86-64-posix
  wine wine64 googletest mandoc bsdextrautils unzip strace)

# Installs the named Debian packages that are not installed yet, one apt-get call each, so that
# each gets its own line. Installing needs root: another user goes through sudo. Where sudo is
# not installed or does not give root (no right to use it, no password, no terminal to ask for
# one), the script names the missing packages, says how to get them, and fails.
need_packages() {
  local missing=() pkg why=
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  _as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    local user ways
    user=$(id -un)
    ways="  - run it as root;
  - install the packages as root: apt-get install ${missing[*]}"
    # Without a password first (a NOPASSWD rule, or one given a moment ago); else sudo asks for
    # it now, not in the middle of a line.
    if ! command -v sudo >/dev/null 2>&1; then
      why="sudo is not installed"
      ways+="
  - install sudo and give $user the right to use it, as root: apt-get install sudo;
    adduser $user sudo (then log in again)"
    elif ! sudo -n true 2>/dev/null && ! sudo -v; then
      why="sudo did not give $user root"
      [ -t 0 ] || ways+="
  - run it from a terminal, where sudo can ask for $user's password;"
      ways+="
  - give $user the right to use sudo, as root: adduser $user sudo (then log in again)"
    fi
    if [ -n "$why" ]; then
      printf '%s\n' "missing Debian packages: ${missing[*]}" \
        "Installing them needs root, and $why." "Do one of these, then run the script again:" \
        "$ways" >&2
      return 1
    fi
    _as_root=(sudo)
  fi

  step "installing Debian packages (apt-get's output: $APT_LOG)"
  mkdir -p "$(dirname "$APT_LOG")"
  printf '\n==== %s: %s installs %s\n' "$(date '+%F %T')" "$0" "${missing[*]}" >>"$APT_LOG"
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
