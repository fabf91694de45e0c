#include "bulletin/bulletin.h"

#include "bulletin/blocks.h"
#include "intake/host_data.h"
#include "platform/runtime.h"

namespace karvo {

File PlainBulletin;
File ColourBulletin;

void CreateBulletins() {
  if (CreateText(Node.BulletinPath, "ALL.BBS", kSitePlainBulletin, &PlainBulletin) != 0)
    EndRun(kExitCannotOpen);
  if (CreateText(Node.BulletinPath, "ALL.CLR", kSiteColourBulletin, &ColourBulletin) != 0)
    EndRun(kExitCannotOpen);
}

void ComposeBulletins() {
  WriteBannerBlock();
  WriteHeadlineBlock();
  WriteTitleBlock();
  WriteTableBlock();
  WriteFooterBlock();
  // Both new bulletins replace the old ones only now that both are complete and closed.
  const File written[2] = {PlainBulletin, ColourBulletin};
  CommitFiles(written, 2);
}

}  // namespace karvo
