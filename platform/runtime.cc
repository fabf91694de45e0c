// The start and the end of the run, and the command tail's parameters.
#include "platform/runtime.h"

#include <cstdlib>
#include <string_view>

#include "platform/run_state.h"

namespace karvo {

namespace run_state {

// All zero, so it costs the executable nothing and no start-up work.
constinit RunState run;

void ActOnBreak() {
  if (run.env->BreakRequested() || run.env->StopSignal() != 0) EndRun(kExitUserBreak);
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

using namespace run_state;  // `run`, the state of the run, and the helpers over it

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
  run.env = env;
  run.tail_length = 0;
  for (int i = 1; i <= env->ArgumentCount(); ++i) {
    if (i > 1 && run.tail_length < kTailCapacity) run.tail[run.tail_length++] = ' ';
    for (const char* byte = env->Argument(i); *byte != '\0' && run.tail_length < kTailCapacity;
         ++byte)
      run.tail[run.tail_length++] = *byte;
  }
  // Parameters are the runs of bytes above 0x20.
  auto cuts = [](char byte) { return static_cast<unsigned char>(byte) <= 0x20; };
  run.parameter_count = 0;
  int i = 0;
  while (i < run.tail_length) {
    while (i < run.tail_length && cuts(run.tail[i])) ++i;
    if (i == run.tail_length) break;
    int start = i;
    while (i < run.tail_length && !cuts(run.tail[i])) ++i;
    run.parameter_start[run.parameter_count] = start;
    run.parameter_length[run.parameter_count] = i - start;
    ++run.parameter_count;
  }
  run.console_length = 0;
  run.console_failure = 0;
  run.terminal = env->ConsoleIsTerminal();
  run.colour_set = false;
  run.speaker_on = false;
  run.ending = false;
  run.failure_reported = false;
  for (Slot& slot : run.slots) ResetSlot(&slot);
  run.lock_count = 0;
  run.left_files = false;
  run.host_dir_count = 0;
  run.last_read = FoundRead();
  run.now_read = false;
  run.drives_read = false;
  run.cwd_read = false;
}

int ParameterCount() {
  return run.parameter_count;
}

ShortText ParameterText(int n) {
  if (n < 1 || n > run.parameter_count) return ShortText();
  return ShortText(std::string_view(run.tail + run.parameter_start[n - 1],
                                    static_cast<size_t>(run.parameter_length[n - 1])));
}

void EndRun(int code) {
  Env* env = run.env;
  // Whatever EndRun calls cannot end the run a second time; should it try, the run just ends.
  if (run.ending) env->Exit(code);
  run.ending = true;
  // A stop signal (the caller hung up, the board is shutting down) ends the run by that signal
  // once everything below is cleaned up; a user break with "^C" and 255.
  const int stop_signal = env->StopSignal();
  if (stop_signal == 0 && env->BreakRequested()) {
    code = kExitUserBreak;
    ConsolePut("^C\n", 3);
  }
  for (Slot& slot : run.slots) {
    if (slot.kind == SlotKind::kFree) continue;
    if (slot.open) env->Close(slot.handle);
    if (slot.kind == SlotKind::kReplacement && !DiscardReplacement(env, &slot.replacement))
      run.left_files = true;
    ResetSlot(&slot);
  }
  // A run that leaves nothing behind clears its marks, whatever its end; only one killed
  // outright, or one whose files could not all be removed, leaves its directories marked for
  // the next run to clear. Then the locks go.
  UnlockDirectories();
  if (run.speaker_on) {
    env->SpeakerOff();
    run.speaker_on = false;
  }
  if (run.colour_set) ConsolePut("\x1b[0m", 4);
  int failure = WriteOutConsole();
  // A console that cannot be written is a failure like a file's, unless a failure or a break
  // already decides the exit code.
  if (failure != 0 && !run.failure_reported && code != kExitUserBreak) code = failure;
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
  run.failure_reported = true;
  EndRun(number);
}

}  // namespace karvo
