// The footer: a rule line and the credit line, which ends each file without a line end.
#include "bulletin/blocks.h"
#include "platform/runtime.h"
#include "textfmt/cp437.h"

namespace karvo {

namespace {

// The makers' credits, the same in both files. Together they may take at most 189 bytes.
constexpr ShortText CreditName = "KARVO Door Works";
constexpr ShortText CreditTown = "Harbor Point, ZZ";
constexpr ShortText CreditPhone = "(555) 010-0199";
static_assert(CreditName.Length() + CreditTown.Length() + CreditPhone.Length() <= 189);

}  // namespace

void WriteFooterBlock(const Bulletins& files) {
  WriteTextLine(
      files.PlainBulletin,
      "««────────────*───────────÷────────────────────────÷───────────*────────────»»"_cp);
  WriteText(files.ColourBulletin,
            "\x1b[0;34m««\x1b[1;37m────────────\x1b[34m*───────────\x1b[37m÷"
            "\x1b[0;34m────────────────────────\x1b[1;37m÷"_cp);
  WriteTextLine(files.ColourBulletin, "\x1b[34m───────────*\x1b[37m────────────\x1b[0;34m»»"_cp);

  // 0x10 and 0x0C are the last bytes of each file.
  WriteText(files.PlainBulletin,
            Joined(" FREEWARE!! ", CreditName, " * ", CreditTown, " * ", CreditPhone, "\x10\x0C"));
  WriteText(files.ColourBulletin,
            Joined("\x1b[1;33m FREEWARE!! \x1b[0;36m", CreditName, " \x1b[1;33m*\x1b[0;36m ",
                   CreditTown, " \x1b[1;33m*\x1b[0;36m ", CreditPhone, "\x1b[0m\x10\x0C"));
}

}  // namespace karvo
