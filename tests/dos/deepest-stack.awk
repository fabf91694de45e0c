# The deepest chain of stack frames from ROOT, from the call graphs GCC writes with
# -fcallgraph-info=su (one .ci file an object, in VCG form):
#
#   awk -v root=DosMain -v virtual='^_ZN5karvo(6DosEnv|3Env)' -f tests/dos/deepest-stack.awk *.ci
#
# A function's own frame is the "N bytes" of its node; a call through a pointer (a virtual call
# of the Env) is taken as a call of the deepest function whose symbol matches `virtual`. A call
# back into a function already on the chain is counted as nothing and named on stderr, as is a
# function called but defined in no object read (its frame is taken as none). Prints the depth in
# bytes on the first line, then the chain, one function a line with its frame.

/^node: / {
  title = field($0, "title")
  label = field($0, "label")
  if (match(label, /\\n[0-9]+ bytes \(/)) {
    size[title] = substr(label, RSTART + 2, RLENGTH - 2) + 0
    split(label, lines, /\\n/)
    shown[title] = lines[1]
    defined[title] = 1
  }
  next
}
/^edge: / {
  from = field($0, "sourcename")
  to = field($0, "targetname")
  if (!((from, to) in seen)) {
    seen[from, to] = 1
    calls[from] = calls[from] SUBSEP to
  }
}

# The quoted value of KEY in a VCG line.
function field(line, key,    start, rest) {
  start = index(line, key ": \"")
  if (start == 0) return ""
  rest = substr(line, start + length(key) + 3)
  return substr(rest, 1, index(rest, "\"") - 1)
}

# The depth of the deepest chain from F, F's own frame included; the next function on that
# chain in next_of[F].
function deepest(f,    list, n, i, to, d, best, alias) {
  if (f in depth) return depth[f]
  if (f in on_chain) {
    if (!((f) in cycle_named)) print "a call back into " f " (counted as nothing)" >"/dev/stderr"
    cycle_named[f] = 1
    return 0
  }
  if (f == "__indirect_call") return deepest_virtual()
  # A complete object's constructor or destructor (C1, D1) is the base object's (C2, D2).
  if (!(f in defined) && f ~ /[CD]1E/) {
    alias = f
    sub(/C1E/, "C2E", alias)
    sub(/D1E/, "D2E", alias)
    if (alias in defined) return deepest(alias)
  }
  if (!(f in defined)) {
    if (!(f in missing_named)) print "no frame for " f " (counted as none)" >"/dev/stderr"
    missing_named[f] = 1
    return 0
  }
  on_chain[f] = 1
  best = 0
  n = split(calls[f], list, SUBSEP)
  for (i = 2; i <= n; i++) {
    to = list[i]
    d = deepest(to)
    if (d > best) { best = d; next_of[f] = to == "__indirect_call" ? virtual_best : to }
  }
  delete on_chain[f]
  depth[f] = size[f] + best
  return depth[f]
}

function deepest_virtual(    f, d) {
  if (virtual_done) return virtual_depth
  virtual_done = 1
  virtual_depth = 0
  for (f in defined) {
    if (f !~ virtual) continue
    d = deepest(f)
    if (d > virtual_depth) { virtual_depth = d; virtual_best = f }
  }
  return virtual_depth
}

END {
  if (!(root in defined)) { print "no function " root " in the call graphs" >"/dev/stderr"; exit 1 }
  print deepest(root)
  for (f = root; f != ""; f = next_of[f]) printf "%6d  %s\n", size[f], shown[f]
}
