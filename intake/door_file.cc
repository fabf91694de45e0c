// SFDOORS.DAT: the door information file the host board writes for each call.
#include <iterator>

#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/file_names.h"
#include "platform/runtime.h"
#include "textfmt/text.h"

namespace karvo {

namespace {

// The lines that are kept, in file order; every other line up to the last is read and passed
// over, and nothing after the last is read.
struct KeptLine {
  int line;  // from 1
  ShortText DoorInfo::*value;
};

constexpr KeptLine kKeptLines[] = {
    {2, &DoorInfo::CallerName},       {5, &DoorInfo::ConnectSpeed}, {9, &DoorInfo::HostDataPath},
    {21, &DoorInfo::ErrorCorrection}, {24, &DoorInfo::NodeText},    {32, &DoorInfo::CallerLocation},
};

constexpr int kLastLine = 32;

}  // namespace

bool ReadDoorFile(HostData* host) {
  File file;
  if (OpenTextRead(ShortText(), kDoorFileName, kSiteDoorFile, &file) != kNoFailure) return false;
  int next = 0;
  for (int line = 1; line <= kLastLine; ++line) {
    ShortText text = ReadTextLine(file);
    if (next < static_cast<int>(std::size(kKeptLines)) && kKeptLines[next].line == line)
      host->Door.*kKeptLines[next++].value = TrimText(text);
  }
  CloseFile(file);
  return true;
}

}  // namespace karvo
