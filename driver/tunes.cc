#include "driver/tunes.h"

#include "platform/runtime.h"

namespace karvo {

void HoldTone(int hz, int ms) {
  Tone(hz);
  Pause(ms);
  Silence();
}

// Every tone ends with the speaker off, so a silence is only a wait.
void HoldSilence(int ms) {
  Pause(ms);
}

void UsageTune() {
  HoldTone(70, 400);
  HoldSilence(100);
  HoldTone(80, 150);
  HoldSilence(8);
  HoldTone(85, 125);
  HoldSilence(200);
  HoldTone(70, 450);
}

void OrderWarble() {
  for (int i = 0; i < 12; ++i) {
    HoldTone(700, 50);
    HoldTone(800, 30);
  }
}

void DoorAlarm() {
  for (int i = 0; i < 5; ++i) {
    HoldTone(300, 325);
    HoldTone(200, 325);
  }
}

}  // namespace karvo
