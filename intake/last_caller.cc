// KARVO.DAT: the caller before the current one, kept across runs in the board's data directory.
#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"
#include "textfmt/text.h"

namespace karvo {

namespace {

constexpr char kStoreName[] = "KARVO.DAT";

// The current caller is never recorded when the /N name matches, ignoring the case of a to z.
bool IsHiddenCaller() {
  return UpperText(Door.CallerName) == UpperText(HiddenName);
}

// Begins the replacement of KARVO.DAT; the old file stays whole until CommitFiles.
File CreateStore() {
  File file;
  int failure = CreateText(Node.DataPath, kStoreName, kSiteLastCallerFile, &file);
  if (failure != kNoFailure) RunErrorMessage(failure, kSiteLastCallerFile, kOpOpen);
  return file;
}

void WriteCurrentCaller(File file) {
  WriteTextLine(file, Door.CallerName);
  WriteTextLine(file, Door.CallerLocation);
  WriteTextLine(file, Door.NodeText);
}

void FinishStore(File file) {
  CloseFile(file);
  CommitFiles(&file, 1);
}

}  // namespace

void UpdateLastCaller() {
  File file;
  if (OpenTextRead(Node.DataPath, kStoreName, kSiteLastCallerFile, &file) != kNoFailure) {
    // No store to read: the defaults stay. The store is created before the hidden-caller test,
    // so a hidden caller's first run leaves it empty.
    File store = CreateStore();
    if (!IsHiddenCaller()) WriteCurrentCaller(store);
    FinishStore(store);
    return;
  }

  Last.LastCallerName = ReadTextLine(file);
  Last.LastCallerLocation = ReadTextLine(file);
  Last.LastCallerNode = ReadTextLine(file);
  CloseFile(file);
  Last.LastCallerName = TrimText(Last.LastCallerName);
  Last.LastCallerLocation = TrimText(Last.LastCallerLocation);
  Last.LastCallerNode = TrimText(Last.LastCallerNode);

  // A hidden caller leaves the store as it is.
  if (IsHiddenCaller()) return;
  File store = CreateStore();
  WriteCurrentCaller(store);
  FinishStore(store);
}

}  // namespace karvo
