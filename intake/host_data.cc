/*
 * Keeps intake values at namespace scope; a reset assigns fresh objects, so Last returns to
 * "Unknown", not empty text.
 */
#include "intake/host_data.h"

namespace karvo {

DoorInfo Door;
NodeRecord Node;
SystemRecord System;
int32_t TotalCallers = 0;
LastCaller Last;
ShortText BoardName;
ShortText HiddenName;

void ResetHostData() {
  Door = DoorInfo();
  Node = NodeRecord();
  System = SystemRecord();
  TotalCallers = 0;
  Last = LastCaller();
  BoardName = ShortText();
  HiddenName = ShortText();
}

}  // namespace karvo
