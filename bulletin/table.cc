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
void WriteLeftCell(const Label& label, const ShortText& value) {
  WriteText(PlainBulletin, label.plain + value);
  WriteText(ColourBulletin, label.colour + value);
  auto blanks = static_cast<int16_t>(kValueWidth - value.Length());
  PadSpaces(PlainBulletin, blanks);
  PadSpaces(ColourBulletin, blanks);
}

// Right cell and the line end.
void WriteRightCell(const Label& label, int32_t count) {
  ShortText value = GroupThousands(count);
  WriteTextLine(PlainBulletin, label.plain + value);
  WriteTextLine(ColourBulletin, label.colour + value);
}

void WriteSpeedCell() {
  const ShortText plain_label = "   Current Baud Rate──] "_cp;
  const ShortText colour_label =
      "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1m"_cp;
  ShortText EcSuffix = Door.ErrorCorrection == ShortText("TRUE") ? ShortText(" /EC") : ShortText();
  ShortText EcSuffixColour = "\x1b[1;33m" + EcSuffix;

  ParsedNumber speed = ParseNumber(Door.ConnectSpeed);
  if (speed.position != 0) {
    WriteText(PlainBulletin, plain_label + "Unable to report baud rate");
    WriteText(ColourBulletin, colour_label + "Unable to report baud rate");
    PadSpaces(PlainBulletin, 3);
    PadSpaces(ColourBulletin, 3);
  } else if (speed.value == 0) {
    WriteText(PlainBulletin, plain_label + "Local Log On");
    // The local text sets its own attributes in place of the label's closing bright white.
    WriteText(
        ColourBulletin,
        "\x1b[1;32m   Current Baud Rate\x1b[0;32m──\x1b[1;32m] \x1b[0;1;5;34mLocal Log On\x1b[0m"_cp);
    PadSpaces(PlainBulletin, 17);
    PadSpaces(ColourBulletin, 17);
  } else {
    ShortText baud = FormatBaud(speed.value);
    ShortText plain_value = baud + EcSuffix;
    ShortText colour_value = baud + EcSuffixColour;
    WriteText(PlainBulletin, plain_label + plain_value);
    WriteText(ColourBulletin, colour_label + colour_value);
    // The colour suffix carries seven bytes of SGR, so both files get the same number of blanks.
    PadSpaces(PlainBulletin, static_cast<int16_t>(29 - plain_value.Length()));
    PadSpaces(ColourBulletin, static_cast<int16_t>(36 - colour_value.Length()));
  }
}

// On a multi-node board the label names the caller's node; its joint keeps the label 24 wide
// for a node text of one or two bytes.
void WriteLastCallerCell() {
  ShortText name = Harmless(Last.LastCallerName);
  if (System.NodeCount == 1) {
    WriteLeftCell({"   Last Caller────────] "_cp,
                   "\x1b[1;31m   Last Caller\x1b[0;31m────────\x1b[1;31m] \x1b[0;1m"_cp},
                  name);
    return;
  }
  ShortText node = Harmless(Last.LastCallerNode);
  bool wide = node.Length() > 1;
  ShortText joint = wide ? ShortText("] ") : "─] "_cp;
  ShortText joint_colour =
      wide ? ShortText("\x1b[1;31m] \x1b[0;1m") : "\x1b[0;31m─\x1b[1;31m] \x1b[0;1m"_cp;
  WriteLeftCell(
      {"   Last Caller-Node " + node + joint,
       "\x1b[1;31m   Last Caller\x1b[0;31m-\x1b[0;36mNode\x1b[1;36m " + node + joint_colour},
      name);
}

}  // namespace

void WriteTableBlock() {
  WriteLeftCell({"   TOTAL Calls────────] "_cp,
                 "\x1b[1;32m   TOTAL Calls\x1b[0;32m────────\x1b[1;32m] \x1b[0;1m"_cp},
                GroupThousands(System.TotalCalls));
  WriteRightCell(
      {"Calls Today───────] "_cp, "\x1b[1;35mCalls Today\x1b[0;35m───────\x1b[1;35m] \x1b[0;1m"_cp},
      System.CallsToday);

  WriteLeftCell({"   TOTAL Callers──────] "_cp,
                 "\x1b[1;32m   TOTAL Callers\x1b[0;32m──────\x1b[1;32m] \x1b[0;1m"_cp},
                GroupThousands(TotalCallers));
  WriteRightCell(
      {"Doors Today───────] "_cp, "\x1b[1;35mDoors Today\x1b[0;35m───────\x1b[1;35m] \x1b[0;1m"_cp},
      System.DoorsToday);

  WriteSpeedCell();
  WriteRightCell(
      {"Messages Today────] "_cp, "\x1b[1;35mMessages Today\x1b[0;35m────\x1b[1;35m] \x1b[0;1m"_cp},
      System.MessagesToday);

  WriteLastCallerCell();
  WriteRightCell(
      {"Downloads Today───] "_cp, "\x1b[1;35mDownloads Today\x1b[0;35m───\x1b[1;35m] \x1b[0;1m"_cp},
      System.DownloadsToday);

  WriteLeftCell({"   Calling From───────] "_cp,
                 "\x1b[1;31m   Calling From\x1b[0;31m───────\x1b[1;31m] \x1b[0;1m"_cp},
                Harmless(Last.LastCallerLocation));
  WriteRightCell(
      {"Uploads Today─────] "_cp, "\x1b[1;35mUploads Today\x1b[0;35m─────\x1b[1;35m] \x1b[0;1m"_cp},
      System.UploadsToday);

  WriteTextLine(PlainBulletin, "");
  WriteTextLine(ColourBulletin, "");
}

}  // namespace karvo
