// SFDOORS.DAT through ReadDoorFile: any bytes as the door file.
//
// The first byte chooses a prefix: with bit 0 set, the fuzzer's bytes start a few bytes before a
// multiple of 4 KiB (the prefix is all line 1), so that line ends fall across the reader's block
// boundaries. Each value must be its line as the line rules give it (cut to 255 bytes, then
// trimmed), the run must go on, nothing may be written, and the file must stay as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_env.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karvo;
  using namespace karvo::fuzz;
  Input input(data, size);
  const uint8_t mode = input.Byte();
  std::string door;
  if (mode & 1) {
    size_t boundary = 4096 * (1 + (mode >> 1) % 16);
    door.assign(boundary - input.Byte() % 8, 'x');
  }
  door += input.Rest();

  const ScratchScope scratch;
  Check(PutFile("SFDOORS.DAT", door), "cannot write SFDOORS.DAT");
  TestEnv env;
  HostData host;
  const int code = RunInProcess(env, [&host] {
    if (!ReadDoorFile(&host)) EndRun(kExitCannotOpen);
    EndRun(kExitSuccess);
  });
  Check(code == 0 && env.console.empty(), "a readable door file ends the run");

  const std::vector<std::string> lines = TextLines(door, 32);
  const struct {
    int line;
    const ShortText& value;
  } kept[] = {{2, host.Door.CallerName},   {5, host.Door.ConnectSpeed},
              {9, host.Door.HostDataPath}, {21, host.Door.ErrorCorrection},
              {24, host.Door.NodeText},    {32, host.Door.CallerLocation}};
  for (const auto& k : kept) {
    const std::string want = Trim(lines[static_cast<size_t>(k.line - 1)]);
    if (k.value.View() != want)
      Fail("line " + std::to_string(k.line) + " gives \"" + std::string(k.value.View()) +
           "\", not \"" + want + "\"");
  }

  for (const auto& open : env.opens) Check(!open.for_writing, "the door file opened for writing");
  Check(env.writes.empty(), "something was written");
  std::string after;
  Check(GetFile("SFDOORS.DAT", &after) && after == door, "SFDOORS.DAT changed");
  return 0;
}
