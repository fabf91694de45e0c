// The bulletin composer: ALL.BBS (plain code page 437) and ALL.CLR (the same screen with ANSI
// colour) in BulletinPath.
#pragma once

#include "intake/host_data.h"
#include "platform/runtime.h"

namespace karvo {

// The two bulletin files, open from CreateBulletins until ComposeBulletins closes them.
struct Bulletins {
  File PlainBulletin;   // ALL.BBS
  File ColourBulletin;  // ALL.CLR
};

// Begins the replacement of BulletinPath + "ALL.BBS" and then + "ALL.CLR"; false when either
// cannot be created, and then both old files stay.
bool CreateBulletins(const HostData& host, Bulletins* files);
// Writes every block to both files and closes them; they then wait for CommitFiles.
void ComposeBulletins(const HostData& host, const Bulletins& files);

}  // namespace karvo
