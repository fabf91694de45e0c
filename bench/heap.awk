# Sums up the heap calls of one run, read from gdb's output with a breakpoint on each allocating
# routine and on free (see heap.gdb): every allocation with the chain of its callers, from the
# allocating routine up to the first frame of the program's own code, main, or the C library's
# start-up before main. Identical chains are counted together.
#
# An allocation from main on is the program's own (in-run) when the program called the
# allocator itself, directly or through operator new and the C++ library's containers; it is
# the C library's (c-library) when it happens inside a C library routine the program called
# for something else, such as localtime_r loading the time zone.
#
# usage: gdb -q -batch -x heap.gdb --args PROGRAM ARGS... | awk -f heap.awk
# Prints "allocations N", "frees N", "in-run N", "c-library N", then one line per chain:
# COUNT WHERE CHAIN, WHERE being before-main, in-run or c-library.

function frame_name(line,    f) {
  f = line
  sub(/^#[0-9]+ +/, "", f)
  sub(/^0x[0-9a-f]+ in /, "", f)
  sub(/ at [^ ]+$/, "", f)
  sub(/ from [^ ]+$/, "", f)
  sub(/ \([^()]*\)$/, "", f)
  return f
}

function own(f) { return f ~ /^karvo::/ || f == "main" }
# What a program calls to allocate: the allocators, operator new and the C++ library.
function allocating(f) {
  return f ~ /^(malloc|calloc|realloc|aligned_alloc|posix_memalign|strn?dup)$/ ||
    f ~ /^(operator new|std::|__gnu_cxx::|__cxa_)/
}
function startup(f) { return f ~ /^(__libc_start|_start$|__libc_setup_tls|_dl_relocate|__libc_init_first|_dl_non_dynamic_init|_GLOBAL__sub_I|__libc_csu_init|call_init)/ }

function flush() {
  if (kind == "") return
  if (kind == "free") {
    ++frees
  } else {
    ++allocations
    where = !in_run ? "before-main" : allocating(callee) ? "in-run" : "c-library"
    if (where == "in-run") ++run_allocations
    if (where == "c-library") ++library_allocations
    chains[where " " chain]++
  }
  kind = ""
}

/^HEAP / { flush(); kind = $2; chain = kind; callee = kind; in_run = 0; done = 0; next }
/^#[0-9]+ / {
  if (kind == "" || done) next
  if ($1 == "#0") next
  f = frame_name($0)
  chain = chain " <- " f
  if (own(f)) { in_run = 1; done = 1 }
  else if (startup(f)) done = 1
  else callee = f
  next
}
END {
  flush()
  print "allocations " allocations + 0
  print "frees " frees + 0
  print "in-run " run_allocations + 0
  print "c-library " library_allocations + 0
  for (c in chains) print chains[c] " " c
}
