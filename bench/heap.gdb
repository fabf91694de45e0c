# Stops at every heap call of a run and prints its kind and the callers; heap.awk sums it up.
set pagination off
set confirm off
set width 0
set print frame-arguments none
set print frame-info short-location
break *malloc
commands
  silent
  printf "HEAP malloc\n"
  backtrace 24
  continue
end
break *calloc
commands
  silent
  printf "HEAP calloc\n"
  backtrace 24
  continue
end
break *realloc
commands
  silent
  printf "HEAP realloc\n"
  backtrace 24
  continue
end
break *free
commands
  silent
  printf "HEAP free\n"
  continue
end
run
