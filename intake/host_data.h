// The values the intake fills from the host board's files and the last-caller store. Each is
// written once by the step that owns it and only read afterwards.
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

// Everything the intake fills for one run, and the two values of the command line that the
// intake and the bulletin read. A run's values start as a new HostData.
struct HostData {
  DoorInfo Door;
  NodeRecord Node;
  SystemRecord System;
  int32_t TotalCallers = 0;  // whole 315-byte records of SFUSERS.DAT; 0 without the file
  LastCaller Last;
  ShortText BoardName;   // the /B value, or "UNKNOWN"
  ShortText HiddenName;  // the /N value, never shown as last caller
};

}  // namespace karvo
