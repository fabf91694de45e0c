# Sums up the file work in a trace from `strace -f -y -s 0`: what was opened (for reading, for
# writing without creating it, or as a directory) and how many bytes were read from it in how
# many calls, what was created and how much was written to it in how many calls, what was locked
# (fcntl F_SETLK or F_SETLKW), synced, closed and renamed. Paths are made relative to `root`, and
# a temporary file's name loses its unique suffix (ALL.BBS.karvo-new-x3Fq9a becomes ALL.BBS.tmp), so that
# two programs that do the same file work give the same lines. Every other system call is
# counted by name on an "other" line.
#
# usage: awk -v root=BOARD_DIR -f filework.awk TRACE | sort

function tidy(path) {
  if (index(path, root "/") == 1) path = substr(path, length(root) + 2)
  if (match(path, /\.([Dd][Aa][Tt]|[Bb][Bb][Ss]|[Cc][Ll][Rr])\.karvo-new-[A-Za-z0-9]+$/))
    path = substr(path, 1, RSTART + 3) ".tmp"
  return path
}

# The path strace -y shows for the first descriptor argument: read(3</a/b>, ...).
function fd_path(line,    m) {
  if (match(line, /\(-?[0-9]+<[^>]*>/)) {
    m = substr(line, RSTART, RLENGTH)
    sub(/^\(-?[0-9]+</, "", m)
    sub(/>$/, "", m)
    return tidy(m)
  }
  return "?"
}

function result(line,    m) {
  if (match(line, /\) += -?[0-9]+/)) {
    m = substr(line, RSTART, RLENGTH)
    sub(/^\) += /, "", m)
    return m + 0
  }
  return -1
}

# The quoted names of a call, in order, into names[1..n]; gives n.
function quoted(line, names,    n, rest) {
  n = 0
  rest = line
  while (match(rest, /"[^"]*"/)) {
    names[++n] = substr(rest, RSTART + 1, RLENGTH - 2)
    rest = substr(rest, RSTART + RLENGTH)
  }
  return n
}

{
  line = $0
  sub(/^(\[pid +)?[0-9]+\]? +/, "", line)
  if (line ~ /^\+\+\+|^---|resumed>/) next
  call = line
  sub(/\(.*/, "", call)
  ret = result(line)
  if (call == "openat" || call == "open") {
    kind = line ~ /O_CREAT/ ? "create" : line ~ /O_DIRECTORY/ ? "open-directory" \
      : line ~ /O_RDWR|O_WRONLY/ ? "open-write" : "open-read"
    if (match(line, /= [0-9]+<[^>]*>/)) {
      p = substr(line, RSTART, RLENGTH)
      sub(/^= [0-9]+</, "", p)
      sub(/>$/, "", p)
      work[kind " " tidy(p)]++
    } else {
      quoted(line, names)
      work[kind " " tidy(names[1]) " (fails)"]++
    }
  } else if (call == "read" || call == "write") {
    p = fd_path(line)
    if (p == "/dev/null" && line ~ /^write\(1</) p = "console"
    bytes[call " " p] += ret > 0 ? ret : 0
    calls[call " " p]++
  } else if (call == "fcntl" && line ~ /F_SETLKW?,/) {
    work["lock " fd_path(line)]++
  } else if (call == "fsync" || call == "fdatasync" || call == "close") {
    work[call " " fd_path(line)]++
  } else if (call == "rename" || call == "renameat" || call == "renameat2") {
    quoted(line, names)
    work["rename " tidy(names[1]) " -> " tidy(names[2])]++
  } else {
    other[call]++
  }
}

END {
  for (k in work) print k (work[k] > 1 ? " x" work[k] : "")
  for (k in calls) print k ": " bytes[k] " bytes in " calls[k] " calls"
  for (k in other) print "other " k " x" other[k]
}
