// The statistics title line: the board's name with today's date and time, filled out with dots
// on both sides to 78 columns, then one blank line.
#include "bulletin/blocks.h"
#include "intake/host_data.h"
#include "platform/runtime.h"
#include "textfmt/numbers.h"

namespace karvo {

namespace {

constexpr int kTitleWidth = 78;
constexpr char kDot = '\xFA';  // ·

}  // namespace

void WriteTitleBlock(const HostData& host, const Bulletins& files) {
  Date today = CurrentDate();
  ShortText date =
      Joined(MonthName(today.month), NumberText(today.day), ", ", NumberText(today.year));

  // The time's pieces live in a block of their own, so that their room on the stack is the
  // lines' after them.
  ShortText time;
  {
    Time now = CurrentTime();
    int hour = now.hour;
    const char* half_day = "A.M.";
    if (hour >= 12) {
      half_day = "P.M.";
      hour -= 12;
    }
    ShortText minute_text = NumberText(now.minute);
    time = Joined(hour == 0 ? ShortText("12") : NumberText(hour), ":",
                  minute_text.Length() == 1 ? "0" : "", minute_text, " ", half_day);
  }

  ShortText title = Joined(" ", host.BoardName, "'s Stats for ", date, " at ", time);
  int fill = title.Length() < kTitleWidth ? kTitleWidth - title.Length() : 0;
  ShortText left = ShortText::Repeat(kDot, fill / 2);
  ShortText right = ShortText::Repeat(kDot, fill - fill / 2);

  WriteTextLine(files.PlainBulletin, Joined(left, title, right));
  WriteTextLine(files.ColourBulletin, Joined("\x1b[1;34m", left, "\x1b[0m ", host.BoardName,
                                             "'s \x1b[1;36mStats for \x1b[0;36m", date,
                                             "\x1b[1;36m at ", time, "\x1b[1;34m", right));
  WriteTextLine(files.PlainBulletin, "");
  WriteTextLine(files.ColourBulletin, "");
}

}  // namespace karvo
