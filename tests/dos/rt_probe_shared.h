// What the probe's two objects (rt_probe.cc, rt_probe_other.cc) share as C++ inline entities:
// each object compiles its own copy of the table and of the function, and the link keeps one of
// each for both objects, as it does for the program's inline tables (the month names) and
// functions. Each object's references must reach the copy that was kept.
#pragma once

#include <stddef.h>

namespace probe {

struct Word {
  const char* text;
  size_t length;
};

inline constexpr Word kWords[] = {{"north", 5}, {"harbor", 6}, {"gull", 4}, {"rock", 4}};
inline constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];

// Kept out of line, so that each object calls a copy of its own.
[[gnu::noinline]] inline size_t WordWeight(size_t index) {
  return index < kWordCount ? kWords[index].length * 10 + index : 0;
}

// From rt_probe_other.cc: its view of the shared table and function.
const Word* OtherWords();
size_t OtherWeight(size_t index);

}  // namespace probe
