// What the bulletin tests share: a default board, a run of the composer in-process, and the
// bulletins split into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "intake/host_data.h"
#include "tests/support/test_env.h"

namespace karvo::testing {

// UTF-8 test text as code page 437 bytes (the program's own table), for box and block characters.
std::string Cp(std::string_view utf8);
// `count` blanks.
std::string Sp(int count);

// The host values the bulletins are composed from.
extern HostData Host;

// Sets every host value to a small single-node public board, "Night Harbor", whose sysop is
// available, started 01-05-93, with a 14400 baud error-correcting caller; bulletins in the
// current directory. Tests change what they look at.
void SetDefaultBoard();

struct Bulletins {
  int code = -1;
  std::string plain;   // ALL.BBS, whole
  std::string colour;  // ALL.CLR, whole
  // The lines, split at CR LF; the last one is the credit line, which has no line end.
  std::vector<std::string> plain_lines;
  std::vector<std::string> colour_lines;
};

// Runs CreateBulletins and ComposeBulletins on Host in `env`, in the current directory +
// Host.Node.BulletinPath, and reads both files when the run succeeded.
Bulletins Compose(TestEnv& env);
Bulletins Compose();

// Line numbers (from 0) in both bulletins.
enum BulletinLine {
  kControlLine = 0,
  kBannerFirst = 1,
  kSysopLine = 9,
  kUnderline = 10,
  kStartDateLine = 11,
  kAccessLine = 12,
  kTitleLine = 14,
  kRow1 = 16,
  kRow2 = 17,
  kRow3 = 18,
  kRow4 = 19,
  kRow5 = 20,
  kRuleLine = 22,
  kCreditLine = 23,
  kLineCount = 24,
};

// The banner as a caller's screen must show it, line by line, in code page 437 bytes.
std::vector<std::string> ExpectedBannerPlain();
std::vector<std::string> ExpectedBannerColour();

// The colour form as a caller sees it: SGR sequences dropped, a cursor-forward read as its
// blanks. Any other escape sequence, or a malformed one, is reported through `error`.
std::string VisibleText(std::string_view colour, std::string* error);

// The lines of a bulletin, split at CR LF; the last is the one without a line end.
std::vector<std::string> SplitLines(const std::string& bytes);

}  // namespace karvo::testing
