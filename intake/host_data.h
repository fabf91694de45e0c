// The values the intake fills from the host board's files and the last-caller store. Each is
// program-wide, written once by the step that owns it and only read afterwards.
#pragma once

#include <cstdint>

#include "platform/short_text.h"

namespace karvo {

// From SFDOORS.DAT, each line trimmed.
struct DoorInfo {
  ShortText CallerName;       // line 2
  ShortText ConnectSpeed;     // line 5: decimal text, 0 for a local log-on
  ShortText HostDataPath;     // line 9: directory prefix of SFNODE.DAT
  ShortText ErrorCorrection;  // line 21: "TRUE" for an error-correcting connection
  ShortText NodeText;         // line 24
  ShortText CallerLocation;   // line 32
};

// From the first record of SFNODE.DAT.
struct NodeRecord {
  uint8_t PrivateAccess = 0;   // nonzero: a private-access board
  uint8_t SysopAvailable = 0;  // nonzero: the sysop is available for chat
  ShortText DataPath;          // prefix of SFSYSTEM.DAT, SFUSERS.DAT and KARVO.DAT
  ShortText BulletinPath;      // prefix of ALL.BBS and ALL.CLR
};

// From the first record of SFSYSTEM.DAT.
struct SystemRecord {
  uint16_t CallsToday = 0;
  uint16_t MessagesToday = 0;
  uint16_t UploadsToday = 0;
  uint16_t DownloadsToday = 0;
  int16_t DoorsToday = 0;
  int32_t TotalCalls = 0;
  ShortText StartDate;  // "MM-DD-YY"
  ShortText SysopName;
  uint8_t NodeCount = 0;
};

// The caller before the current one, from KARVO.DAT.
struct LastCaller {
  ShortText LastCallerName = "Unknown";
  ShortText LastCallerLocation = "Unknown";
  ShortText LastCallerNode = "1";
};

extern DoorInfo Door;
extern NodeRecord Node;
extern SystemRecord System;
extern int32_t TotalCallers;  // whole 315-byte records of SFUSERS.DAT; 0 without the file
extern LastCaller Last;
extern ShortText BoardName;   // the /B value, or "UNKNOWN"
extern ShortText HiddenName;  // the /N value, never shown as last caller

// Gives every value above its value at the start of a run.
void ResetHostData();

}  // namespace karvo
