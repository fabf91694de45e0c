// The bulletin composer: ALL.BBS (plain code page 437) and ALL.CLR (the same screen with ANSI
// colour) in BulletinPath.
#pragma once

namespace karvo {

// Begins the replacement of BulletinPath + "ALL.BBS" and then + "ALL.CLR". When either cannot be
// created, the run ends with exit code 1 and no console line, and both old files stay.
void CreateBulletins();
// Writes every block to both files, closes them, and puts both in place of the old bulletins.
void ComposeBulletins();

}  // namespace karvo
