// The headline block: the sysop line with its dotted underline, the start-date line and the
// access line, each centred in 79 columns, then one blank line.
#include <string_view>

#include "bulletin/blocks.h"
#include "intake/host_data.h"
#include "platform/runtime.h"
#include "textfmt/numbers.h"
#include "textfmt/text.h"

namespace karvo {

namespace {

constexpr int kScreenWidth = 79;
constexpr char kDot = '\xFA';  // ·

// Index 1-25; index 0 is unused. Each entry holds exactly its text, as MonthNames does.
constexpr std::string_view NodeWords[26] = {
    "",
    "Single ",
    "Dual ",
    "Three ",
    "Four ",
    "Five ",
    "Six ",
    "Seven ",
    "Eight ",
    "Nine ",
    "Ten ",
    "Eleven ",
    "Twelve ",
    "Thirteen ",
    "Fourteen ",
    "Fifteen ",
    "Sixteen ",
    "Seventeen ",
    "Eighteen ",
    "Nineteen ",
    "Twenty ",
    "Twenty-One ",
    "Twenty-Two ",
    "Twenty-Three ",
    "Twenty-Four ",
    "Twenty-Five ",
};

ShortText Blanks(int count) {
  return ShortText::Repeat(' ', count);
}

bool IsDigit(unsigned char byte) {
  return byte >= '0' && byte <= '9';
}

// The year of the start date: a two-digit year below 78 is of the 2000s, any other two digits of
// the 1900s; anything else is shown after "19" as it stands.
ShortText StartYear(const ShortText& yy) {
  if (yy.Length() == 2 && IsDigit(yy[0]) && IsDigit(yy[1])) {
    int year = (yy[0] - '0') * 10 + (yy[1] - '0');
    return Joined(year < 78 ? "20" : "19", yy);
  }
  return Joined("19", yy);
}

// The sysop line and below it a row of dots as long as its text, starting in the same column.
void WriteSysopLines(const HostData& host, const Bulletins& files) {
  ShortText plain, colour;
  if (host.Node.SysopAvailable != 0) {
    plain = Joined("Your SysOp, ", host.System.SysopName, ", is available for chat.");
    colour = Joined("\x1b[0mYour SysOp, ", host.System.SysopName,
                    ",\x1b[1m is available\x1b[0m for chat.\x1b[1;32m");
  } else {
    plain = Joined("Your SysOp, ", host.System.SysopName, ", is NOT available for chat.");
    colour = Joined("\x1b[0mYour SysOp, ", host.System.SysopName,
                    ", is \x1b[1;5;31mNOT\x1b[0m available for chat.\x1b[1;32m");
  }
  int length = plain.Length();
  int pad = LeadPad(length);
  WriteText(files.ColourBulletin, Blanks(pad));
  WriteTextLine(files.PlainBulletin, CenterText(plain, kScreenWidth));
  WriteTextLine(files.ColourBulletin, colour);
  for (int i = 0; i < pad; ++i) {
    WriteText(files.ColourBulletin, " ");
    WriteText(files.PlainBulletin, " ");
  }
  // The underline shows in the bright green that ends the colour sysop line.
  ShortText dots = ShortText::Repeat(kDot, length);
  WriteTextLine(files.ColourBulletin, dots);
  WriteTextLine(files.PlainBulletin, dots);
}

// Writes the colour form after its lead blanks, and the plain form centred.
void WriteCentred(const Bulletins& files, const ShortText& plain, const ShortText& colour) {
  WriteText(files.ColourBulletin, Blanks(LeadPad(plain.Length())));
  WriteTextLine(files.PlainBulletin, CenterText(plain, kScreenWidth));
  WriteTextLine(files.ColourBulletin, colour);
}

// StartDate is "MM-DD-YY", cut by position and never validated.
void WriteStartDateLine(const HostData& host, const Bulletins& files) {
  // The date's pieces live in a block of their own, so that their room on the stack is the
  // lines' after them.
  ShortText when;
  {
    const ShortText& date = host.System.StartDate;
    ParsedNumber month = ParseNumber(date.Slice(0, 2));
    ShortText dd = date.Slice(3, 2);
    when = Joined(MonthName(month.position == 0 ? month.value : 0),
                  dd.Length() > 0 && dd[0] == '0' ? dd.Slice(1, 1) : dd, ", ",
                  StartYear(date.Slice(6, 2)), ".  We are");
  }
  // The plain text is trimmed by CenterText while the colour text keeps its leading blank.
  ShortText plain = Joined(" The ", host.BoardName, " BBS was started on ", when);
  WriteCentred(
      files, plain,
      Joined("\x1b[0;1m The \x1b[1;33m", host.BoardName, " BBS\x1b[0;1m was started on ", when));
}

void WriteAccessLine(const HostData& host, const Bulletins& files) {
  std::string_view access = host.Node.PrivateAccess != 0 ? "currently a Private Access BBS"
                                                         : "currently a Public Access BBS";
  int count = host.System.NodeCount;
  std::string_view word = count == 0 ? "" : count <= 25 ? NodeWords[count] : "Multi-";
  ShortText plain = Joined(access, " configured as a ", word, "Node System.");
  WriteCentred(files, plain,
               Joined(access, " configured as a \x1b[1;33m", word, "Node \x1b[0;1mSystem."));
}

}  // namespace

void WriteHeadlineBlock(const HostData& host, const Bulletins& files) {
  WriteSysopLines(host, files);
  WriteStartDateLine(host, files);
  WriteAccessLine(host, files);
  WriteTextLine(files.PlainBulletin, "");
  WriteTextLine(files.ColourBulletin, "");
}

}  // namespace karvo
