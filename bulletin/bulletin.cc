/*
 * Opens the plain and colour bulletins as a pair, then has each block append to both in screen
 * order, so CreateBulletins must succeed before ComposeBulletins runs.
 */
#include "bulletin/bulletin.h"

#include "bulletin/blocks.h"
#include "platform/file_names.h"
#include "platform/runtime.h"

namespace karvo {

bool CreateBulletins(const HostData& host, Bulletins* files) {
  const ShortText& directory = host.Node.BulletinPath;
  // CreateText returns 0 on success, and && stops at the first failure: if the plain bulletin
  // cannot be created, the colour one is not attempted and its File is left untouched.
  return CreateText(directory, kPlainBulletinName, kSitePlainBulletin, &files->PlainBulletin) ==
             0 &&
         CreateText(directory, kColourBulletinName, kSiteColourBulletin, &files->ColourBulletin) ==
             0;
}

ShortText JoinedBytes(std::initializer_list<std::string_view> pieces) {
  ShortText text;
  for (std::string_view piece : pieces) text.Append(piece);
  return text;
}

void ComposeBulletins(const HostData& host, const Bulletins& files) {
  WriteBannerBlock(files);
  WriteHeadlineBlock(host, files);
  WriteTitleBlock(host, files);
  WriteTableBlock(host, files);
  WriteFooterBlock(files);
  // Nothing more is written to them: both wait, closed, for the driver's commit.
  CloseFile(files.PlainBulletin);
  CloseFile(files.ColourBulletin);
}

}  // namespace karvo
