// The probe's second object: it reaches the inline table and function of rt_probe_shared.h
// through its own references, which the link must resolve to the copies it kept.
#include "tests/dos/rt_probe_shared.h"

namespace probe {

const Word* OtherWords() {
  return kWords;
}

size_t OtherWeight(size_t index) {
  return WordWeight(index);
}

}  // namespace probe
