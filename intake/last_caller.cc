// KARVO.DAT: the caller before the current one, kept across runs in the board's data directory.
#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/file_names.h"
#include "platform/runtime.h"
#include "textfmt/text.h"

namespace karvo {

namespace {

// The current caller is never recorded when the /N name matches, ignoring the case of a to z.
bool IsHiddenCaller(const HostData& host) {
  return UpperText(host.Door.CallerName) == UpperText(host.HiddenName);
}

// Begins the replacement of KARVO.DAT; the old file stays whole until CommitFiles.
File CreateStore(const HostData& host) {
  File file;
  int failure = CreateText(host.Node.DataPath, kLastCallerFileName, kSiteLastCallerFile, &file);
  if (failure != kNoFailure) RunErrorMessage(failure, kSiteLastCallerFile, kOpOpen);
  return file;
}

void WriteCurrentCaller(const HostData& host, File file) {
  WriteTextLine(file, host.Door.CallerName);
  WriteTextLine(file, host.Door.CallerLocation);
  WriteTextLine(file, host.Door.NodeText);
}

}  // namespace

File UpdateLastCaller(HostData* host) {
  LastCaller& last = host->Last;
  File file;
  // KARVO.DAT is the program's own file, rewritten by every run and shown on the bulletin: a
  // symbolic link standing there, which could point at any file, is refused as a directory
  // would be.
  int failure = OpenTextRead(host->Node.DataPath, kLastCallerFileName, kSiteLastCallerFile, &file,
                             Links::kRefuse);
  // Only a store that is not there makes a first run; one that is there but cannot be read
  // must not be taken for none, or its caller would be lost.
  if (failure != kNoFailure && failure != kFileNotFound && failure != kPathNotFound)
    RunErrorMessage(failure, kSiteLastCallerFile, kOpOpen);
  if (failure != kNoFailure) {
    // No store to read: the defaults stay. The store is created before the hidden-caller test,
    // so a hidden caller's first run leaves it empty.
    File store = CreateStore(*host);
    if (!IsHiddenCaller(*host)) WriteCurrentCaller(*host, store);
    CloseFile(store);
    return store;
  }

  last.LastCallerName = ReadTextLine(file);
  last.LastCallerLocation = ReadTextLine(file);
  last.LastCallerNode = ReadTextLine(file);
  CloseFile(file);
  last.LastCallerName = TrimText(last.LastCallerName);
  last.LastCallerLocation = TrimText(last.LastCallerLocation);
  last.LastCallerNode = TrimText(last.LastCallerNode);

  // A hidden caller leaves the store as it is.
  if (IsHiddenCaller(*host)) return File();
  File store = CreateStore(*host);
  WriteCurrentCaller(*host, store);
  CloseFile(store);
  return store;
}

}  // namespace karvo
