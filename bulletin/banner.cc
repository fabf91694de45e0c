/*
 * Writes the control line and the compile-time banner to both bulletins, the colour file taking
 * each line's derived form.
 */
#include "bulletin/banner.h"

#include "bulletin/blocks.h"
#include "platform/runtime.h"

namespace karvo {

void WriteBannerBlock(const Bulletins& files) {
  // The host board's control codes that open every bulletin.
  WriteTextLine(files.PlainBulletin, "\x02\x03\x0C");
  WriteTextLine(files.ColourBulletin, "\x02\x03\x0C");
  for (const BannerLine& line : kBanner.lines) {
    if (line.pieces == 2) {
      WriteText(files.ColourBulletin, line.colour[0]);
      WriteTextLine(files.ColourBulletin, line.colour[1]);
    } else {
      WriteTextLine(files.ColourBulletin, line.colour[0]);
    }
  }
  for (const BannerLine& line : kBanner.lines) WriteTextLine(files.PlainBulletin, line.plain);
}

}  // namespace karvo
