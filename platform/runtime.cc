// The start and the end of the run, and the command tail's parameters.
#include "platform/runtime.h"

#include <cstdlib>
#include <string_view>

#include "platform/run_state.h"

namespace karvo {

namespace run_state {

// All zero, so it costs the executable nothing and no start-up work.
constinit RunState state;

void ActOnBreak() {
  if (state.env->BreakRequested() || state.env->StopSignal() != 0) EndRun(kExitUserBreak);
}

int Checked(int failure) {
  if (failure == kInterrupted) {
    ActOnBreak();
    // An env that gave up without a break or a signal: a failed operation all the same.
    return kDiskReadError;
  }
  return failure;
}

}  // namespace run_state

using namespace run_state;

namespace {

// Four upper-case hex digits.
void AppendHex(ShortText* text, int value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) text->Append(kDigits[(value >> shift) & 0xF]);
}

// At least three decimal digits, with leading zeros.
void AppendFailureNumber(ShortText* text, int number) {
  char digits[10];
  int count = 0;
  unsigned magnitude = number < 0 ? 0u : static_cast<unsigned>(number);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int i = count; i < 3; ++i) text->Append('0');
  while (count > 0) text->Append(digits[--count]);
}

}  // namespace

void StartRun(Env* env) {
  state.env = env;
  state.tail_length = 0;
  for (int i = 1; i <= env->ArgumentCount(); ++i) {
    if (i > 1 && state.tail_length < kTailCapacity) state.tail[state.tail_length++] = ' ';
    for (const char* byte = env->Argument(i); *byte != '\0' && state.tail_length < kTailCapacity;
         ++byte)
      state.tail[state.tail_length++] = *byte;
  }
  // Parameters are the runs of bytes above 0x20.
  auto cuts = [](char byte) { return static_cast<unsigned char>(byte) <= 0x20; };
  state.parameter_count = 0;
  int i = 0;
  while (i < state.tail_length) {
    while (i < state.tail_length && cuts(state.tail[i])) ++i;
    if (i == state.tail_length) break;
    int start = i;
    while (i < state.tail_length && !cuts(state.tail[i])) ++i;
    state.parameter_start[state.parameter_count] = start;
    state.parameter_length[state.parameter_count] = i - start;
    ++state.parameter_count;
  }
  state.console_length = 0;
  state.console_failure = 0;
  state.terminal = env->ConsoleIsTerminal();
  state.colour_set = false;
  state.speaker_on = false;
  state.ending = false;
  state.failure_reported = false;
  for (Slot& slot : state.slots) ResetSlot(&slot);
  state.lock_count = 0;
  state.left_files = false;
  state.host_dir_count = 0;
  state.last_read = FoundRead();
  state.now_read = false;
  state.drives_read = false;
  state.cwd_read = false;
}

int ParameterCount() {
  return state.parameter_count;
}

ShortText ParameterText(int n) {
  if (n < 1 || n > state.parameter_count) return ShortText();
  return ShortText(std::string_view(state.tail + state.parameter_start[n - 1],
                                    static_cast<size_t>(state.parameter_length[n - 1])));
}

void EndRun(int code) {
  Env* env = state.env;
  // Whatever EndRun calls cannot end the run a second time; should it try, the run just ends.
  if (state.ending) env->Exit(code);
  state.ending = true;
  // A stop signal (the caller hung up, the board is shutting down) ends the run by that signal
  // once everything below is cleaned up; a user break with "^C" and 255.
  const int stop_signal = env->StopSignal();
  if (stop_signal == 0 && env->BreakRequested()) {
    code = kExitUserBreak;
    ConsolePut("^C\n", 3);
  }
  bool left_files = state.left_files;
  for (Slot& slot : state.slots) {
    if (slot.kind == SlotKind::kFree) continue;
    if (slot.open) env->Close(slot.handle);
    if (slot.kind == SlotKind::kReplacement && !DiscardReplacement(env, &slot.replacement))
      left_files = true;
    ResetSlot(&slot);
  }
  // A run that leaves nothing behind clears its marks, whatever its end; only one killed
  // outright, or one whose files could not all be removed, leaves its directories marked for
  // the next run to clear. Then the locks go.
  if (!left_files) ClearLockMarks();
  ReleaseLocks();
  if (state.speaker_on) {
    env->SpeakerOff();
    state.speaker_on = false;
  }
  if (state.colour_set) ConsolePut("\x1b[0m", 4);
  int failure = WriteOutConsole();
  // A console that cannot be written is a failure like a file's, unless a failure or a break
  // already decides the exit code.
  if (failure != 0 && !state.failure_reported && code != kExitUserBreak) code = failure;
  // A stop signal that came while the run was ending still decides how it ends.
  const int late_signal = stop_signal != 0 ? stop_signal : env->StopSignal();
  if (late_signal != 0) env->ExitBySignal(late_signal);
  env->Exit(code);
  std::abort();  // an Env whose Exit returned
}

void RunErrorMessage(int number, int site, int operation) {
  ShortText line("Runtime error ");
  AppendFailureNumber(&line, number);
  line.Append(std::string_view(" at "));
  AppendHex(&line, site);
  line.Append(':');
  AppendHex(&line, operation);
  line.Append(std::string_view(".\n"));
  ConsolePut(line.Data(), static_cast<size_t>(line.Length()));
  state.failure_reported = true;
  EndRun(number);
}

}  // namespace karvo
