// The console, the speaker, the delay and the clock.
#include <cstring>
#include <string_view>

#include "platform/run_state.h"
#include "platform/runtime.h"

namespace karvo {

namespace run_state {

int WriteOutConsole() {
  int length = run.console_length;
  run.console_length = 0;
  if (run.console_failure != 0) return run.console_failure;
  if (length == 0) return 0;
  int failure = run.env->ConsoleWrite(run.console, static_cast<size_t>(length));
  if (failure != 0) run.console_failure = failure;
  return failure;
}

// A failed console write ends the run with its number; within EndRun it is only remembered.
static void FlushConsole() {
  int failure = WriteOutConsole();
  if (failure != 0 && !run.ending) EndRun(failure);
}

void ConsolePut(const char* bytes, size_t size) {
  while (size > 0) {
    if (run.console_length == kConsoleCapacity) FlushConsole();
    size_t room = static_cast<size_t>(kConsoleCapacity - run.console_length);
    size_t part = size < room ? size : room;
    std::memcpy(run.console + run.console_length, bytes, part);
    run.console_length += static_cast<int>(part);
    bytes += part;
    size -= part;
  }
}

const DateTime& RunNow() {
  if (!run.now_read) {
    run.now = run.env->Now();
    run.now_read = true;
  }
  return run.now;
}

}  // namespace run_state

using namespace run_state;  // `run`, the state of the run, and the helpers over it

void WriteConsoleLine(const ShortText& text) {
  ActOnBreak();
  ConsolePut(text.Data(), static_cast<size_t>(text.Length()));
  ConsolePut("\n", 1);
}

void SetTextColour(int colour) {
  if (!run.terminal) return;
  // DOS colour order to SGR foreground: black, blue, green, cyan, red, magenta, brown, grey.
  static constexpr char kForeground[] = "04261537";
  ShortText sequence("\x1b[");
  sequence.Append(std::string_view((colour & 0xF0) != 0 ? "5;" : "25;"));
  sequence.Append(std::string_view((colour & 0x08) != 0 ? "1;3" : "22;3"));
  sequence.Append(kForeground[colour & 0x07]);
  sequence.Append('m');
  ConsolePut(sequence.Data(), static_cast<size_t>(sequence.Length()));
  run.colour_set = true;
}

void Tone(int hz) {
  ActOnBreak();
  FlushConsole();
  if (hz <= 18) return;
  run.env->SpeakerOn(hz);
  run.speaker_on = true;
}

void Silence() {
  run.env->SpeakerOff();
  run.speaker_on = false;
}

void Pause(int ms) {
  ActOnBreak();
  FlushConsole();
  if (ms > 0) run.env->Sleep(ms);
  ActOnBreak();
}

Date CurrentDate() {
  const DateTime& now = RunNow();
  return Date{now.year, now.month, now.day};
}

Time CurrentTime() {
  const DateTime& now = RunNow();
  return Time{now.hour, now.minute, now.second};
}

}  // namespace karvo
