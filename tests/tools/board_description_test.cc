// The board maker's descriptions: what each key fills, the line syntax, and every refusal.
#include "tools/board_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace karvo::board {
namespace {

// The description starts out blank because reading fills in just the keys it meets; errors are
// collected beside it, so a test can look at both after a refusal.
struct Read {
  Description description = BlankDescription();
  std::vector<std::string> errors;
};

// Reads one description from memory. The name is used as the prefix of error messages and of the
// recorded positions, which is why the expected texts below start with "board.txt:".
Read ReadText(const std::string& text, const std::string& name = "board.txt") {
  Read read;
  ReadDescription(name, text, &read.description, &read.errors);
  return read;
}

// The numbers sit at the ends of their ranges where it matters, such as 65535, -32768 and
// 4294967295, so a field or parser that is too narrow shows up. ConnectSpeed and NodeText look
// like numbers but are kept as texts.
TEST(BoardDescriptionTest, EveryKeyFillsItsField) {
  Read read = ReadText(
      "CallerName = Joe Caller\n"
      "ConnectSpeed = 14400\n"
      "HostDataPath = node\n"
      "ErrorCorrection = TRUE\n"
      "NodeText = 2\n"
      "CallerLocation = Gull Rock, ME\n"
      "PrivateAccess = 255\n"
      "SysopAvailable = 1\n"
      "DataPath = data\n"
      "BulletinPath = gen/bulletins\n"
      "CallsToday = 65535\n"
      "MessagesToday = 3\n"
      "UploadsToday = 4\n"
      "DownloadsToday = 5\n"
      "DoorsToday = -32768\n"
      "TotalCalls = -2147483648\n"
      "StartDate = 06-14-03\n"
      "SysopName = Sam Sysop\n"
      "NodeCount = 255\n"
      "Users = 4294967295\n");
  // Stops the test here on an error, since the field checks below would then only repeat the same
  // failure.
  ASSERT_EQ(read.errors, std::vector<std::string>{});
  const Board& b = read.description.board;
  EXPECT_EQ(b.door.CallerName, "Joe Caller");
  EXPECT_EQ(b.door.ConnectSpeed, "14400");
  // Reading keeps a relative directory as written; it becomes absolute only when PlaceDirectories
  // runs.
  EXPECT_EQ(b.door.HostDataPath, "node");
  EXPECT_EQ(b.door.ErrorCorrection, "TRUE");
  EXPECT_EQ(b.door.NodeText, "2");
  EXPECT_EQ(b.door.CallerLocation, "Gull Rock, ME");
  EXPECT_EQ(b.node.PrivateAccess, 255);
  EXPECT_EQ(b.node.SysopAvailable, 1);
  EXPECT_EQ(b.node.DataPath, "data");
  EXPECT_EQ(b.node.BulletinPath, "gen/bulletins");
  EXPECT_EQ(b.system.CallsToday, 65535);
  EXPECT_EQ(b.system.MessagesToday, 3);
  EXPECT_EQ(b.system.UploadsToday, 4);
  EXPECT_EQ(b.system.DownloadsToday, 5);
  EXPECT_EQ(b.system.DoorsToday, -32768);
  EXPECT_EQ(b.system.TotalCalls, INT32_MIN);
  EXPECT_EQ(b.system.StartDate, "06-14-03");
  EXPECT_EQ(b.system.SysopName, "Sam Sysop");
  EXPECT_EQ(b.system.NodeCount, 255);
  EXPECT_EQ(b.users, 4294967295);
  // The position of each key is kept as "file:line", counted from 1, so that later steps can still
  // name the line; NodeCount is the nineteenth line of the text.
  EXPECT_EQ(read.description.given_at.at("NodeCount"), "board.txt:19");
}

// The reference is bound to a member of the temporary Read, which keeps the whole temporary alive
// to the end of the test. That would not hold if the board came through a function returning a
// reference.
TEST(BoardDescriptionTest, KeysLeftOutAreBlank) {
  const Board& b = ReadText("NodeCount = 2\n").description.board;
  EXPECT_EQ(b.door.CallerName, "");
  EXPECT_EQ(b.door.ErrorCorrection, "");
  EXPECT_EQ(b.node.SysopAvailable, 0);
  EXPECT_EQ(b.system.TotalCalls, 0);
  EXPECT_EQ(b.system.SysopName, "");
  EXPECT_EQ(b.users, 0);
}

// The first "=" splits key from value, and blanks and tabs around both are dropped, as is the CR
// of a CR LF. A "#" starts a comment only as the first byte that is no blank or tab. An empty
// value is fine for a text, while a number key refuses it.
TEST(BoardDescriptionTest, LineSyntax) {
  Read read = ReadText(
      "# a comment\r\n"
      "\r\n"
      "   \t\r\n"
      "  \tCallerName\t=   Joe Caller  \r\n"   // CR LF line ends, blanks and tabs around
      "CallerLocation = Room #2 = the back\n"  // "#" and "=" inside a value stay
      "  # an indented comment\n"
      "NodeText =\n"             // an empty value
      "SysopName = Sam Sysop");  // no line end at the end
  ASSERT_EQ(read.errors, std::vector<std::string>{});
  const Board& b = read.description.board;
  EXPECT_EQ(b.door.CallerName, "Joe Caller");
  EXPECT_EQ(b.door.CallerLocation, "Room #2 = the back");
  EXPECT_EQ(b.door.NodeText, "");
  EXPECT_EQ(b.system.SysopName, "Sam Sysop");
}

// The description is UTF-8, but the fields hold code page 437 bytes, so "ö" becomes the single
// byte 0x94. Escapes are decoded after the line is trimmed, which is how \x20 can keep a blank at
// either end.
TEST(BoardDescriptionTest, TextsAreStoredInCodePage437WithEscapes) {
  struct Case {
    const char* value;
    // A std::string rather than a C string, because one case holds a NUL; its length of 4 is given
    // explicitly for the same reason.
    std::string bytes;
  };
  const Case cases[] = {
      {"Björn Ångström", "Bj\x94rn \x8Fngstr\x94m"},
      {"\\x20Joe\\x20", " Joe "},  // blanks kept at the ends
      {"Gull\\x1b[5mRock", "Gull\x1b[5mRock"},
      {"C:\\\\BBS\\\\", "C:\\BBS\\"},
      {"\\xFFx\\x00y", std::string("\xFFx\0y", 4)},
      {"line\\x0Aend", "line\nend"},  // a lone LF is an ordinary byte of a door line
  };
  for (const Case& c : cases) {
    Read read = ReadText(std::string("CallerName = ") + c.value);
    EXPECT_EQ(read.errors, std::vector<std::string>{}) << c.value;
    EXPECT_EQ(read.description.board.door.CallerName, c.bytes) << c.value;
  }
}

// What --read writes reads back as the same bytes, whatever they are.
TEST(BoardDescriptionTest, EncodedTextsDecodeToTheSameBytes) {
  // All 256 values in one text cover the control bytes, the backslash and the upper half of the
  // code page. The other texts test what depends on place: blanks at the ends, and no bytes at
  // all.
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (const std::string& bytes :
       {every_byte, std::string(" \\ "), std::string("  two blanks  "), std::string()}) {
    std::string decoded;
    // DecodeText gives an empty message on success, so this checks that nothing was refused before
    // the bytes are compared.
    EXPECT_EQ(DecodeText(EncodeText(bytes), &decoded), "") << EncodeText(bytes);
    EXPECT_EQ(decoded, bytes) << EncodeText(bytes);
  }

  // The two forms serve different uses. The encoded one must survive being read back, so it
  // doubles backslashes and escapes blanks at the ends. The shown one escapes control bytes but
  // leaves backslashes and blanks alone, so it cannot in general be decoded again.
  struct Case {
    std::string bytes, encoded, shown;
  };
  const Case cases[] = {
      {"Bj\x94rn \x8Fngstr\x94m", "Björn Ångström", "Björn Ångström"},
      {"C:\\SF\\", "C:\\\\SF\\\\", "C:\\SF\\"},
      {" Joe ", "\\x20Joe\\x20", " Joe "},  // the blanks the line's trimming would drop
      {"a\x1b[5m\x7F\tb", "a\\x1B[5m\\x7F\\x09b", "a\\x1B[5m\\x7F\\x09b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeText(c.bytes), c.encoded);
    EXPECT_EQ(ShowText(c.bytes), c.shown);
    // And through a whole description line, with the blanks and tabs around the value.
    Read read = ReadText("CallerName =\t " + c.encoded + " \t\n");
    EXPECT_EQ(read.errors, std::vector<std::string>{});
    EXPECT_EQ(read.description.board.door.CallerName, c.bytes) << c.encoded;
  }
}

// Every byte written as hex reads back as itself, and only the bytes refused are written so.
TEST(BoardDescriptionTest, HexEscapesReadBackAsTheirBytes) {
  // An escape has a fixed length of four characters: the backslash, the "x" and two digits. The
  // fixed length lets a decoder tell where it ends even when a hex digit follows as ordinary text.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string escape = HexEscape(static_cast<unsigned char>(byte));
    ASSERT_EQ(escape.size(), 4u) << byte;
    EXPECT_EQ(escape.substr(0, 2), "\\x") << byte;
    EXPECT_EQ(escape.find_first_of("abcdef"), std::string::npos) << escape;  // upper case
    std::string decoded;
    EXPECT_EQ(DecodeText(escape, &decoded), "") << escape;
    EXPECT_EQ(decoded, std::string(1, static_cast<char>(byte))) << escape;
  }

  // The predicate names the bytes that may stay as they are; the rest are escaped. It accepts
  // small letters only, so the blank and the capital "Z" come out as \x20 and \x5A, and the NUL
  // does not cut the text short.
  auto letters = [](unsigned char byte) { return byte >= 'a' && byte <= 'z'; };
  EXPECT_EQ(HexEscaped(std::string("ab\0c Z\xFF", 7), letters), "ab\\x00c\\x20\\x5A\\xFF");
  EXPECT_EQ(HexEscaped("", letters), "");
}

// Both reads fill the same description, so the second file overrides what it names and leaves the
// rest, here NodeCount, untouched. Giving a key again is refused only within one file. The
// recorded position moves to the file whose value won.
TEST(BoardDescriptionTest, LaterFilesReplaceEarlierValues) {
  Read read = ReadText("CallerName = Joe\nNodeCount = 2\n");
  ReadDescription("caller.txt", "CallerName = Ted\n", &read.description, &read.errors);
  EXPECT_EQ(read.errors, std::vector<std::string>{});
  EXPECT_EQ(read.description.board.door.CallerName, "Ted");
  EXPECT_EQ(read.description.board.system.NodeCount, 2);
  EXPECT_EQ(read.description.given_at.at("CallerName"), "caller.txt:1");
}

// Each bad line must give exactly one error, with its text fixed to the letter. Sizes are one past
// the limit, as in 256 bytes for a door line, so they pair with the test of texts that just fit.
TEST(BoardDescriptionTest, RefusalsNameTheLine) {
  struct Case {
    std::string line;
    std::string message;  // after "board.txt:3: "
  };
  const std::string long_door(256, 'x');
  // The twenty nines do not fit 64 bits either, and must still be reported as out of range rather
  // than as no number. A relative directory is followed step by step: "data/../.." enters one
  // level and leaves two, so it ends outside the board directory and is refused.
  const Case cases[] = {
      {"NodeCount = 300", "NodeCount 300 is out of range 0-255"},
      {"NodeCount = -1", "NodeCount -1 is out of range 0-255"},
      {"PrivateAccess = 256", "PrivateAccess 256 is out of range 0-255"},
      {"CallsToday = 65536", "CallsToday 65536 is out of range 0-65535"},
      {"DoorsToday = 32768", "DoorsToday 32768 is out of range -32768 to 32767"},
      {"TotalCalls = 2147483648",
       "TotalCalls 2147483648 is out of range -2147483648 to 2147483647"},
      {"TotalCalls = 99999999999999999999",
       "TotalCalls 99999999999999999999 is out of range -2147483648 to 2147483647"},
      {"Users = 4294967296", "Users 4294967296 is out of range 0-4294967295"},
      {"CallsToday = 12a", "CallsToday 12a is not a whole number"},
      {"CallsToday = 0x10", "CallsToday 0x10 is not a whole number"},
      {"CallsToday = ++1", "CallsToday ++1 is not a whole number"},
      {"CallsToday =", "CallsToday has no value"},
      {"Users = many", "Users many is neither a whole number nor none"},
      {"Nodecount = 3", "unknown key Nodecount"},
      {"just words", "expected key = value"},
      {"= 5", "no key before ="},
      {"CallerName = " + long_door, "CallerName is 256 bytes, more than the 255 of a door line"},
      {"CallerName = Joe\\x0DCaller", "CallerName holds a CR, which would end its door line"},
      {"SysopName = " + std::string(67, 's'),
       "SysopName is 67 bytes, more than the 66 its field holds"},
      {"StartDate = " + std::string(48, '1'),
       "StartDate is 48 bytes, more than the 47 its field holds"},
      {"CallerName = Euro €",
       "CallerName holds a character that code page 437 lacks, or bytes that are no UTF-8"},
      {"CallerName = \xC3(",
       "CallerName holds a character that code page 437 lacks, or bytes that are no UTF-8"},
      {"CallerName = C:\\BBS",
       "CallerName has a \\ that is neither \\\\ nor \\x and two hex digits"},
      {"CallerName = end\\x4",
       "CallerName has a \\ that is neither \\\\ nor \\x and two hex digits"},
      {"DataPath = ../up",
       "DataPath ../up is not a directory inside the board directory (give it relative to it)"},
      {"DataPath = data/../..",
       "DataPath data/../.. is not a directory inside the board directory (give it relative to "
       "it)"},
      {"BulletinPath = gen\\x09",
       "BulletinPath gen\\x09 is not a directory inside the board directory (give it relative to "
       "it)"},
      {"BulletinPath = /srv/gen\\x09", "BulletinPath /srv/gen\\x09 holds a control byte"},
      {"DataPath = C:\\\\SF\\x0A", "DataPath C:\\\\SF\\x0A holds a control byte"},
  };
  for (const Case& c : cases) {
    // The comment and the empty line in front push the tested line to number 3, which shows that
    // skipped lines are counted too.
    Read read = ReadText("# the board\n\n" + c.line + "\n");
    EXPECT_EQ(read.errors, std::vector<std::string>{"board.txt:3: " + c.message}) << c.line;
  }
}

// The limits are inclusive: 255, 66 and 47 bytes are taken, while one byte more is refused in the
// cases above.
TEST(BoardDescriptionTest, TextsAtTheirRoomAreTaken) {
  Read read =
      ReadText("CallerName = " + std::string(255, 'c') + "\nSysopName = " + std::string(66, 's') +
               "\nStartDate = " + std::string(47, '1') + "\n");
  EXPECT_EQ(read.errors, std::vector<std::string>{});
  EXPECT_EQ(read.description.board.system.SysopName.size(), 66u);
}

TEST(BoardDescriptionTest, KeyGivenTwiceInOneFileIsRefused) {
  Read read = ReadText("NodeCount = 1\n\nNodeCount = 2\nNodeCount = 3\n");
  // The extra parentheses are needed because the macro would otherwise take the commas inside the
  // braces as separators between its own arguments.
  EXPECT_EQ(read.errors, (std::vector<std::string>{
                             "board.txt:3: NodeCount is given twice (also on line 1)",
                             "board.txt:4: NodeCount is given twice (also on line 1)",
                         }));
}

TEST(BoardDescriptionTest, EveryRefusedLineIsReported) {
  Read read = ReadText("NodeCount = 300\nCallerName = Joe\nColour = blue\n");
  EXPECT_EQ(read.errors, (std::vector<std::string>{
                             "board.txt:1: NodeCount 300 is out of range 0-255",
                             "board.txt:3: unknown key Colour",
                         }));
}

// PlaceDirectories works on a description already read and changes it in place. Relative
// directories are tidied, joined to the board directory and ended with a single "/": "gen/a/../b"
// loses "a" with the ".." and becomes "/b/gen/b/".
TEST(PlaceDirectoriesTest, DirectoriesBecomeAbsoluteUnderTheBoard) {
  Read read = ReadText("HostDataPath = ./node//\nDataPath = .\nBulletinPath = gen/a/../b\n");
  PlaceDirectories("/b", &read.description, &read.errors);
  EXPECT_EQ(read.errors, std::vector<std::string>{});
  const Board& b = read.description.board;
  EXPECT_EQ(b.door.HostDataPath, "/b/node/");
  EXPECT_EQ(b.node.DataPath, "/b/");
  EXPECT_EQ(b.node.BulletinPath, "/b/gen/b/");

  // A board directory of "/" already ends in the separator, so joining must not turn it into "//".
  // The key is left out here, which means the board directory itself.
  Read blank = ReadText("");
  PlaceDirectories("/", &blank.description, &blank.errors);
  EXPECT_EQ(blank.description.board.node.DataPath, "/");
}

// Absolute and DOS-form directories are written into the files as given; a DOS-form one must
// name a place through the drives given.
TEST(PlaceDirectoriesTest, AbsoluteAndDosFormDirectoriesAreKeptAsGiven) {
  // Drives are indexed from "A", so "C" is entry 2. The directory stored there is where the paths
  // on that drive are looked up.
  Layout layout;
  layout.drives['C' - 'A'] = "/emu/c";
  struct Case {
    // Backslashes are escaped twice here, once for C++ and once for the description, so four in
    // the source stand for one in the placed path.
    std::string value;  // DataPath, as in the description
    std::string placed;
  };
  const Case cases[] = {
      {"/srv/bbs/data/", "/srv/bbs/data/"},
      {"/srv/bbs/./data", "/srv/bbs/./data"},  // without a "/" at the end, as KARVO joins it
      {"C:\\\\SF\\\\DATA\\\\", "C:\\SF\\DATA\\"},
      {"c:\\\\sf\\\\..\\\\..\\\\DATA", "c:\\sf\\..\\..\\DATA"},
      {"C:/SF/DATA/", "C:/SF/DATA/"},  // a drive letter makes it DOS form, whatever follows
      {"DATA\\\\", "DATA\\"},          // relative DOS form: under the board directory
      {"\\\\SF\\\\", "\\SF\\"},        // the drive of the board directory, /emu/c/sf/door
  };
  for (const Case& c : cases) {
    Read read = ReadText("DataPath = " + c.value + "\n");
    // The board directory lies below the one given for drive C. That makes a path with a root but
    // no drive, such as \SF\, resolvable; without a drive holding the board directory it is
    // refused, as the next test shows.
    PlaceDirectories("/emu/c/sf/door", &read.description, &read.errors, layout);
    EXPECT_EQ(read.errors, std::vector<std::string>{}) << c.value;
    EXPECT_EQ(read.description.board.node.DataPath, c.placed) << c.value;
  }
}

// Each case breaks one rule: a drive with no directory, a root with no drive to put it on, a path
// too long once a file name is joined to it, and a path too long for its field.
TEST(PlaceDirectoriesTest, DosFormDirectoriesMustNameAPlace) {
  Layout layout;
  layout.drives['C' - 'A'] = "/emu/c";
  struct Case {
    std::string line;
    std::string root;  // the board directory
    std::string error;
  };
  // The long HostDataPath is 3 + 244 = 247 bytes and would fit a door line by itself; the 10 bytes
  // of SFNODE.DAT take it past 255. The DataPath is 3 + 25 + 1 = 29 bytes, one more than its field
  // holds.
  const Case cases[] = {
      {"HostDataPath = D:\\\\SF\\\\", "/emu/c/door",
       "board.txt:1: HostDataPath D:\\SF\\ is on drive D, which has no directory: give --drive "
       "D=DIR"},
      {"BulletinPath = \\\\GEN\\\\", "/srv/door",
       "board.txt:1: BulletinPath \\GEN\\ has a root but no drive, and no --drive holds the board "
       "directory /srv/door"},
      {"HostDataPath = C:\\\\" + std::string(244, 'h'), "/emu/c/door",
       "board.txt:1: HostDataPath C:\\" + std::string(244, 'h') +
           " joined with SFNODE.DAT is longer than 255 bytes"},
      {"DataPath = C:\\\\" + std::string(25, 'd') + "\\\\", "/emu/c/door",
       "board.txt:1: DataPath C:\\" + std::string(25, 'd') +
           "\\ is 29 bytes, more than the 28 its field holds"},
  };
  // A fresh Read for each case keeps the errors of one from showing up in the next.
  for (const Case& c : cases) {
    Read read = ReadText(c.line + "\n");
    PlaceDirectories(c.root, &read.description, &read.errors, layout);
    EXPECT_EQ(read.errors, std::vector<std::string>{c.error}) << c.line;
  }
}

// The limit applies to the finished path, not to the value as written: "/board/" is 7 bytes and
// the closing "/" is 1, which leaves 20 for the name. Those 20 fit exactly, and 21 make 29 bytes.
TEST(PlaceDirectoriesTest, DataPathMustFitItsField) {
  // "/board/" + 16 + "/" is 24 bytes; the field holds 28.
  const std::string fits = "DataPath = " + std::string(20, 'd') + "\n";  // 28 in all
  Read ok = ReadText(fits);
  PlaceDirectories("/board", &ok.description, &ok.errors);
  EXPECT_EQ(ok.errors, std::vector<std::string>{});
  EXPECT_EQ(ok.description.board.node.DataPath.size(), 28u);

  Read long_one = ReadText("\nDataPath = " + std::string(21, 'd') + "\n");
  PlaceDirectories("/board", &long_one.description, &long_one.errors);
  EXPECT_EQ(long_one.errors,
            std::vector<std::string>{"board.txt:2: DataPath /board/" + std::string(21, 'd') +
                                     "/ is 29 bytes, more than the 28 its field holds; choose a "
                                     "shorter board directory"});

  // A directory left out is the board directory, and a long one is refused without a line.
  const std::string root = "/" + std::string(27, 'r');
  Read blank = ReadText("");
  PlaceDirectories(root, &blank.description, &blank.errors);
  EXPECT_EQ(blank.errors, std::vector<std::string>{"DataPath " + root +
                                                   "/ is 29 bytes, more than the 28 its field "
                                                   "holds; choose a shorter board directory"});
}

// The two limits differ. HostDataPath becomes 3 + 253 + 1 = 257 bytes against the 255 of a door
// line, while BulletinPath becomes 254, which a door line would take but its own field of 208 does
// not.
TEST(PlaceDirectoriesTest, BulletinAndHostDataPathsFitTheirFields) {
  Read read = ReadText("HostDataPath = " + std::string(253, 'h') +
                       "\nBulletinPath = " + std::string(250, 'g') + "\n");
  PlaceDirectories("/b", &read.description, &read.errors);
  // Must stop the test on a mismatch, because the lines below index both errors and would read
  // past the end of a shorter list.
  ASSERT_EQ(read.errors.size(), 2u);
  EXPECT_TRUE(read.errors[0].starts_with("board.txt:1: HostDataPath /b/hhh")) << read.errors[0];
  EXPECT_NE(read.errors[0].find(" is 257 bytes"), std::string::npos) << read.errors[0];
  EXPECT_NE(read.errors[0].find("more than the 255 a door line holds"), std::string::npos);
  EXPECT_TRUE(read.errors[1].starts_with("board.txt:2: BulletinPath /b/ggg")) << read.errors[1];
  EXPECT_NE(read.errors[1].find("more than the 208 its field holds"), std::string::npos);
}

}  // namespace
}  // namespace karvo::board
