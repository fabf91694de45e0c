/*
 * Runs the bulletin composer in-process on one shared set of host values and turns the two files
 * it leaves into strings and lines for comparison. A test resets Host with SetDefaultBoard,
 * changes the fields it is about and calls Compose, which reads that same global. Expected text is
 * typed as UTF-8 and goes through Cp, so comparisons are made on code page 437 bytes. VisibleText
 * works on the colour form and drops its escape sequences, which lets a colour line be held
 * against its plain one.
 */
#include "tests/bulletin/bulletin_support.h"

#include <gtest/gtest.h>

#include <cctype>

#include "bulletin/bulletin.h"
#include "intake/host_data.h"
#include "platform/runtime.h"
#include "tests/support/scratch_dir.h"
#include "textfmt/cp437.h"

namespace karvo::testing {

std::string Cp(std::string_view utf8) {
  std::string bytes;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the number of continuation bytes, each adding six bits. "│" is E2 94 82:
    // 0xE2 & 0x0F is 2, with 0x14 it becomes 0x94, with 0x02 it becomes 0x2502. Text must be
    // complete UTF-8 of at most three bytes a character.
    int extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : 2;
    char32_t unicode = extra == 0 ? lead : extra == 1 ? (lead & 0x1F) : (lead & 0x0F);
    for (int k = 1; k <= extra; ++k)
      unicode = (unicode << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    // ASCII passes unchanged, ESC included, so colour sequences can stand in the same literal as
    // box characters.
    if (unicode < 0x80) {
      bytes += static_cast<char>(unicode);
      continue;
    }
    bool found = false;
    // The search does not stop at a match, so one byte per character depends on the table listing
    // each code point once.
    for (const auto& m : cp437_detail::kTable) {
      if (m.unicode == unicode) {
        bytes += static_cast<char>(m.byte);
        found = true;
      }
    }
    // The test is marked failed but conversion goes on, leaving the result one cell short.
    if (!found)
      ADD_FAILURE() << "no code page 437 byte for U+" << std::hex << static_cast<unsigned>(unicode);
  }
  return bytes;
}

std::string Sp(int count) {
  return std::string(count, ' ');
}

HostData Host;

// Starting from a fresh HostData clears what an earlier case set, also in fields not listed here.
void SetDefaultBoard() {
  Host = HostData();
  Host.BoardName = ShortText("Night Harbor");
  Host.HiddenName = ShortText("Sysop");
  Host.Door.CallerName = ShortText("Mara Quill");
  Host.Door.ConnectSpeed = ShortText("14400");
  Host.Door.ErrorCorrection = ShortText("TRUE");
  Host.Door.NodeText = ShortText("1");
  Host.Door.CallerLocation = ShortText("Gull Rock, ZZ");
  Host.Node.PrivateAccess = 0;
  Host.Node.SysopAvailable = 1;
  // Compose puts the file names straight behind this path, so a path that is not empty has to end
  // in its separator.
  Host.Node.BulletinPath = ShortText();
  Host.System.CallsToday = 42;
  Host.System.MessagesToday = 12;
  Host.System.UploadsToday = 1;
  Host.System.DownloadsToday = 3;
  Host.System.DoorsToday = 7;
  Host.System.TotalCalls = 123456;
  Host.System.StartDate = ShortText("01-05-93");
  Host.System.SysopName = ShortText("Ann Keel");
  Host.System.NodeCount = 1;
  Host.TotalCallers = 1234;
  Host.Last.LastCallerName = ShortText("Joe Caller");
  Host.Last.LastCallerLocation = ShortText("Seaside, ZZ");
  Host.Last.LastCallerNode = ShortText("1");
}

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  // "a\r\nb" gives "a" and "b"; text ending in CR LF gives an empty last line, and empty text
  // gives one empty line.
  for (size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  lines.push_back(bytes.substr(start));
  return lines;
}

Bulletins Compose(TestEnv& env) {
  Bulletins result;
  // The lambda captures nothing and reaches the board through the global Host. The files must be
  // created before they are composed, and are committed before the run ends with success.
  result.code = RunInProcess(env, [] {
    // Qualified because plain Bulletins means the test struct in this namespace.
    karvo::Bulletins files;
    if (!CreateBulletins(Host, &files)) EndRun(kExitCannotOpen);
    ComposeBulletins(Host, files);
    const File written[] = {files.PlainBulletin, files.ColourBulletin};
    CommitFiles(written, 2);
    EndRun(kExitSuccess);
  });
  // A failed run returns with empty texts, so files left by an earlier run in the same directory
  // are not taken for its output.
  if (result.code != kExitSuccess) return result;
  std::string directory(Host.Node.BulletinPath.View());
  for (const char* name : {"ALL.BBS", "ALL.CLR"}) {
    if (!FileExists(directory + name)) {
      ADD_FAILURE() << "the run succeeded but left no " << directory + name;
      result.code = -1;
      return result;
    }
  }
  result.plain = ReadFileBytes(directory + "ALL.BBS");
  result.colour = ReadFileBytes(directory + "ALL.CLR");
  result.plain_lines = SplitLines(result.plain);
  result.colour_lines = SplitLines(result.colour);
  return result;
}

Bulletins Compose() {
  TestEnv env;
  return Compose(env);
}

std::vector<std::string> ExpectedBannerPlain() {
  return {
      Cp("           ██▀▀▀▀▀▀▀▀▀▀┬▀┬▀▀▀▀▀▀▀▀▀┬▀▀┬▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀██"),
      Cp("           ██          │ │ ┌─┐ ┌─┐ │  │ ┌─┐                     ██"),
      Cp("           ██    ▐█████│█│█│█│█│█│█│██│█│█│█████████████████████████████████▌"),
      Cp("           ██          ├┬┘ │ │ ├┬┘ └┐┌┘ │ │                     ██"),
      Cp("  ▐████████████████████││██│█│█││███││██│█│███████████▌         ██"),
      Cp("           ██          ││  ┴ ┴ │└─  └┘  └─┘                      ▐"),
      Cp("           █▌          │└─                                       ."),
      Cp("           ▌"),
  };
}

namespace {
// `count` upper-half blocks: the block cells of the top edge and the bars in colour.
std::string Halves(int count) {
  // Still UTF-8, three bytes a block; the caller passes the whole line through Cp.
  std::string halves;
  for (int i = 0; i < count; ++i) halves += "▀";
  return halves;
}
}  // namespace

std::vector<std::string> ExpectedBannerColour() {
  const std::string joint = "\x1b[0;35;42m┬\x1b[1;32m";  // a stroke meeting the top edge
  const std::string upper = "\x1b[35m│\x1b[37m";         // a stroke crossing the upper bar
  const std::string lower = "\x1b[35m│\x1b[34m";         // ... and the lower bar
  const std::string lower2 = "\x1b[35m││\x1b[34m";       // two strokes side by side
  return {
      Cp("\x1b[11C\x1b[1;32m█\x1b[42m" + Halves(11) + joint + "▀" + joint + Halves(9) + joint +
         Halves(2) + joint + Halves(26) + "\x1b[40m█"),
      Cp("\x1b[11C█\x1b[0;32m█\x1b[10C\x1b[35m│ │ ┌─┐ ┌─┐ │  │ ┌─┐\x1b[21C\x1b[32m█\x1b[1m█"),
      Cp("\x1b[11C█\x1b[0;32m█    \x1b[1;33m▐\x1b[37;47m" + Halves(5) + upper + "▀" + upper + "▀" +
         upper + "▀" + upper + "▀" + upper + "▀" + upper + "▀" + upper + Halves(2) + upper + "▀" +
         upper + "▀" + upper + Halves(33) + "\x1b[30;40m▌"),
      Cp("\x1b[11C\x1b[32m█\x1b[0;32m█\x1b[10C\x1b[1;35m├┬┘ │ │ ├┬┘ └┐┌┘ │ "
         "│\x1b[21C\x1b[0;32m█\x1b[1m█"),
      Cp("  \x1b[33m▐\x1b[34;44m" + Halves(20) + lower2 + Halves(2) + lower + "▀" + lower + "▀" +
         lower2 + Halves(3) + lower2 + Halves(2) + lower + "▀" + lower + Halves(11) +
         "\x1b[30;40m▌\x1b[9C\x1b[0;32m█\x1b[1m█"),
      Cp("\x1b[11C█\x1b[0;32m█\x1b[10C\x1b[1;31m││  ┴ ┴ │└─  └┘  └─┘\x1b[22C\x1b[32;42m▐\x1b[40m"),
      Cp("\x1b[11C█\x1b[0;32m▌\x1b[10C\x1b[1;31m│└─\x1b[39C\x1b[0;32m."),
      Cp("\x1b[11C\x1b[1;42m▌\x1b[40m"),
  };
}

std::string VisibleText(std::string_view colour, std::string* error) {
  std::string visible;
  // `error` is written only on trouble and not cleared first, so callers pass in an empty string;
  // a later problem replaces an earlier one.
  for (size_t i = 0; i < colour.size(); ++i) {
    if (colour[i] != '\x1b') {
      visible += colour[i];
      continue;
    }
    size_t end = i + 1;
    if (end >= colour.size() || colour[end] != '[') {
      *error = "escape without [";
      return visible;
    }
    ++end;
    std::string parameters;
    while (end < colour.size() &&
           (std::isdigit(static_cast<unsigned char>(colour[end])) || colour[end] == ';'))
      parameters += colour[end++];
    if (end >= colour.size()) {
      *error = "unfinished escape sequence";
      return visible;
    }
    // Needs exactly one number: ESC[10C becomes ten blanks, while ESC[C and ESC[1;2C end up in the
    // error branch.
    if (colour[end] == 'C' && !parameters.empty() && parameters.find(';') == std::string::npos) {
      visible += std::string(std::stoi(parameters), ' ');
    } else if (colour[end] == 'm') {
      size_t start = 0;
      // "0;1;5;34" is checked as four parameters. The <= lets an empty list through once, so ESC[m
      // is reported as well.
      while (start <= parameters.size()) {
        size_t stop = parameters.find(';', start);
        if (stop == std::string::npos) stop = parameters.size();
        std::string p = parameters.substr(start, stop - start);
        static const char* const kAllowed[] = {"0",  "1",  "5",  "30", "31", "32", "33", "34",
                                               "35", "36", "37", "40", "42", "44", "47"};
        bool allowed = false;
        for (const char* a : kAllowed) allowed = allowed || p == a;
        if (!allowed) *error = "SGR parameter '" + p + "' not used by the bulletins";
        start = stop + 1;
      }
    } else {
      *error = std::string("escape sequence ending in '") + colour[end] + "'";
    }
    // `end` is on the sequence's final byte; the loop's own increment steps past it.
    i = end;
  }
  return visible;
}

}  // namespace karvo::testing
