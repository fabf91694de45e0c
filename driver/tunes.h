// The tunes the program plays. Each blocks until it has finished.
#pragma once

namespace karvo {

// A tone of `hz` held for `ms` milliseconds.
void HoldTone(int hz, int ms);
// The speaker off for `ms` milliseconds (it is off after every tone).
void HoldSilence(int ms);

void UsageTune();    // the plain usage screen
void OrderWarble();  // the switch-order screen, played twice
void DoorAlarm();    // SFDOORS.DAT missing

}  // namespace karvo
