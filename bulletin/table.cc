// The statistics table: five rows of a left cell (totals, the connection speed, the last caller)
// and a right cell (today's counts), then one blank line. The right cell of every row starts
// after 53 visible characters, aligned by the blanks written after the left cell.
#include <cstdint>

#include "bulletin/blocks.h"
#include "intake/host_data.h"
#include "platform/runtime.h"
#include "textfmt/cp437.h"
#include "textfmt/numbers.h"

namespace karvo {

namespace {

// The width of the left value column.
constexpr int kValueWidth = 29;
// The most blanks PadSpaces writes: one short of the value column.
constexpr int kMostBlanks = 28;
// The blanks after the fixed speed texts: each cell is 53 visible characters wide.
constexpr int kBlanksAfterNoSpeed = 3;  // "Unable to report baud rate" is 26
constexpr int kBlanksAfterLocal = 17;   // "Local Log On" is 12
// The speed and its suffix fill the value column; in colour the suffix carries seven bytes of
// SGR more, so the colour column is seven bytes wider.
constexpr int kSpeedWidth = kValueWidth;
constexpr int kColourSpeedWidth = kValueWidth + 7;
// The rule of a label as a piece of a joined text: a plain literal, which needs no 256-byte
// object of its own as a "─"_cp text does.
constexpr char kRule[] = "\xC4";  // ─

// Up to 28 blanks, each its own write.
void PadSpaces(File file, int16_t count) {
  for (int i = 0; i < count && i < kMostBlanks; ++i) WriteText(file, " ");
}

// A caller's text as it may be shown to other callers: every control byte (0x00-0x1F, 0x7F)
// becomes "?", so no caller plants escape sequences or the board's control codes in the screen.
ShortText Harmless(const ShortText& text) {
  ShortText shown;
  for (int i = 0; i < text.Length(); ++i) {
    unsigned char byte = text[i];
    shown.Append(byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte));
  }
  return shown;
}

struct Label {
  ShortText plain;
  ShortText colour;
};

// Left cell: label and value in each form, then the blanks that fill the value column.
void WriteLeftCell(const Bulletins& files, const Label& label, const ShortText& value) {
  WriteText(files.PlainBulletin, Joined(label.plain, value));
  WriteText(files.ColourBulletin, Joined(label.colour, value));
  auto blanks = static_cast<int16_t>(kValueWidth - value.Length());
  PadSpaces(files.PlainBulletin, blanks);
  PadSpaces(files.ColourBulletin, blanks);
}

// Right cell and the line end.
void WriteRightCell(const Bulletins& files, const Label& label, int32_t count) {
  ShortText value = GroupThousands(count);
  WriteTextLine(files.PlainBulletin, Joined(label.plain, value));
  WriteTextLine(files.ColourBulletin, Joined(label.colour, value));
}

void WriteSpeedCell(const HostData& host, const Bulletins& files) {
  const ShortText plain_label = "   Current Baud Rate──] "_cp;
  const ShortText colour_label =
      "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1m"_cp;
  ParsedNumber speed = ParseNumber(host.Door.ConnectSpeed);
  if (speed.position != 0) {
    WriteText(files.PlainBulletin, Joined(plain_label, "Unable to report baud rate"));
    WriteText(files.ColourBulletin, Joined(colour_label, "Unable to report baud rate"));
    PadSpaces(files.PlainBulletin, kBlanksAfterNoSpeed);
    PadSpaces(files.ColourBulletin, kBlanksAfterNoSpeed);
  } else if (speed.value == 0) {
    WriteText(files.PlainBulletin, Joined(plain_label, "Local Log On"));
    // The local text sets its own attributes in place of the label's closing bright white.
    WriteText(
        files.ColourBulletin,
        "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1;5;34mLocal Log On\x1b[0m"_cp);
    PadSpaces(files.PlainBulletin, kBlanksAfterLocal);
    PadSpaces(files.ColourBulletin, kBlanksAfterLocal);
  } else {
    // The colour form's suffix always begins with its bright yellow, " /EC" or not.
    const char* ec_suffix = host.Door.ErrorCorrection.View() == "TRUE" ? " /EC" : "";
    ShortText baud = FormatBaud(speed.value);
    ShortText plain_value = Joined(baud, ec_suffix);
    ShortText colour_value = Joined(baud, "\x1b[1;33m", ec_suffix);
    WriteText(files.PlainBulletin, Joined(plain_label, plain_value));
    WriteText(files.ColourBulletin, Joined(colour_label, colour_value));
    // Both files get the same number of blanks.
    PadSpaces(files.PlainBulletin, static_cast<int16_t>(kSpeedWidth - plain_value.Length()));
    PadSpaces(files.ColourBulletin,
              static_cast<int16_t>(kColourSpeedWidth - colour_value.Length()));
  }
}

// On a multi-node board the label names the caller's node; its joint keeps the label 24 wide
// for a node text of one or two bytes.
void WriteLastCallerCell(const HostData& host, const Bulletins& files) {
  if (host.System.NodeCount == 1) {
    WriteLeftCell(files,
                  {"   Last Caller────────] "_cp,
                   "\x1b[1;31m   Last Caller\x1b[0;31m────────\x1b[1;31m] \x1b[0;1m"_cp},
                  Harmless(host.Last.LastCallerName));
    return;
  }
  ShortText node = Harmless(host.Last.LastCallerNode);
  const bool wide = node.Length() > 1;
  WriteLeftCell(files,
                {Joined("   Last Caller-Node ", node, wide ? "" : kRule, "] "),
                 Joined("\x1b[1;31m   Last Caller\x1b[0;31m-\x1b[0;36mNode\x1b[1;36m ", node,
                        wide ? "" : "\x1b[0;31m", wide ? "" : kRule, "\x1b[1;31m] \x1b[0;1m")},
                Harmless(host.Last.LastCallerName));
}

}  // namespace

void WriteTableBlock(const HostData& host, const Bulletins& files) {
  WriteLeftCell(files,
                {"   TOTAL Calls────────] "_cp,
                 "\x1b[1;32m   TOTAL Calls\x1b[0;32m────────\x1b[1;32m] \x1b[0;1m"_cp},
                GroupThousands(host.System.TotalCalls));
  WriteRightCell(
      files,
      {"Calls Today───────] "_cp, "\x1b[1;35mCalls Today\x1b[0;35m───────\x1b[1;35m] \x1b[0;1m"_cp},
      host.System.CallsToday);

  WriteLeftCell(files,
                {"   TOTAL Callers──────] "_cp,
                 "\x1b[1;32m   TOTAL Callers\x1b[0;32m──────\x1b[1;32m] \x1b[0;1m"_cp},
                GroupThousands(host.TotalCallers));
  WriteRightCell(
      files,
      {"Doors Today───────] "_cp, "\x1b[1;35mDoors Today\x1b[0;35m───────\x1b[1;35m] \x1b[0;1m"_cp},
      host.System.DoorsToday);

  WriteSpeedCell(host, files);
  WriteRightCell(
      files,
      {"Messages Today────] "_cp, "\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] \x1b[0;1m"_cp},
      host.System.MessagesToday);

  WriteLastCallerCell(host, files);
  WriteRightCell(
      files,
      {"Downloads Today───] "_cp, "\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m"_cp},
      host.System.DownloadsToday);

  WriteLeftCell(files,
                {"   Calling From───────] "_cp,
                 "\x1b[1;31m   Calling From\x1b[0;31m───────\x1b[1;31m] \x1b[0;1m"_cp},
                Harmless(host.Last.LastCallerLocation));
  WriteRightCell(
      files,
      {"Uploads Today─────] "_cp, "\x1b[1;35mUploads Today\x1b[0;35m─────\x1b[1;35m] \x1b[0;1m"_cp},
      host.System.UploadsToday);

  WriteTextLine(files.PlainBulletin, "");
  WriteTextLine(files.ColourBulletin, "");
}

}  // namespace karvo
