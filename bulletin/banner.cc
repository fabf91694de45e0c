#include "bulletin/banner.h"

#include "bulletin/blocks.h"
#include "platform/runtime.h"

namespace karvo {

void WriteBannerBlock() {
  // The host board's control codes that open every bulletin.
  WriteTextLine(PlainBulletin, "\x02\x03\x0C");
  WriteTextLine(ColourBulletin, "\x02\x03\x0C");
  for (const BannerLine& line : kBanner.lines) {
    if (line.pieces == 2) {
      WriteText(ColourBulletin, line.colour[0]);
      WriteTextLine(ColourBulletin, line.colour[1]);
    } else {
      WriteTextLine(ColourBulletin, line.colour[0]);
    }
  }
  for (const BannerLine& line : kBanner.lines) WriteTextLine(PlainBulletin, line.plain);
}

}  // namespace karvo
