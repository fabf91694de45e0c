// A host board described in text, for the board maker karvo-board.
//
// A description is one `key = value` per line; blank lines and lines whose first non-blank
// character is "#" are passed over. Blanks and tabs around the key and the value are dropped.
// Keys are named after the values they fill (CallerName, NodeCount, ...; see Keys()). A text
// value is UTF-8 and is stored in code page 437; "\xNN" stands for the byte NN and "\\" for a
// backslash, so `CallerName = \x20Joe` keeps its leading blank. A number is decimal with an
// optional sign. The three directories (HostDataPath, DataPath, BulletinPath) are given in one of
// three forms: relative to the board directory, becoming absolute and ending in "/" once placed;
// absolute ("/srv/bbs/data/"), kept as given; or in DOS form ("C:\\SF\\DATA\\" in the
// description, C:\SF\DATA\ in the file), kept as given, its files laid out under the directory
// that stands for its drive (see Layout).
//
// A line that cannot be taken is refused with a message that names it ("board.txt:7: NodeCount
// 300 is out of range 0-255"); the maker writes nothing then.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/board_files.h"

namespace karvo::board {

// Room for a text in its field, in bytes.
inline constexpr int kDoorLineRoom = 255;
inline constexpr int kDataPathRoom = kBulletinPathAt - kDataPathAt - 1;          // 28
inline constexpr int kBulletinPathRoom = kHostRecordSize - kBulletinPathAt - 1;  // 208
inline constexpr int kStartDateRoom = kSysopNameAt - kStartDateAt - 1;           // 47
inline constexpr int kSysopNameRoom = kNodeCountAt - kSysopNameAt - 1;           // 66

struct Description {
  // The board as described so far. Until PlaceDirectories, a relative directory is relative to
  // the board directory ("" is the board directory itself).
  Board board;
  // Where each key was last given ("board.txt:7"), by key.
  std::map<std::string, std::string> given_at;
};

// What a description starts from: every text empty, every number 0, an empty user file, and
// every directory the board directory itself.
Description BlankDescription();

// Applies the lines of `text`, read from the file `name`, to `description`. A key may be given
// once in a file; a later file's value replaces an earlier file's. Each refused line adds one
// message to `errors`.
void ReadDescription(const std::string& name, std::string_view text, Description* description,
                     std::vector<std::string>* errors);

// Makes the relative directories absolute under `root` (an absolute path of the board
// directory), each ending in "/", and checks that each directory fits its field and that a
// DOS-form one names a place through `layout`'s drives. Each one that does not adds a message to
// `errors`.
void PlaceDirectories(const std::string& root, Description* description,
                      std::vector<std::string>* errors, const Layout& layout = {});

// The bytes of a text value: its UTF-8 in code page 437, "\xNN" a byte, "\\" a backslash. The
// empty text on success, else why the value is refused.
std::string DecodeText(std::string_view value, std::string* bytes);
// The text value that DecodeText reads back as `bytes`: code page 437 as UTF-8, a backslash as
// "\\", and "\xNN" for a control byte, for a blank at either end (which would be trimmed) and for
// a byte that does not come back through UTF-8.
std::string EncodeText(std::string_view bytes);
// `bytes` for a person to read, as EncodeText writes them but with backslashes and blanks as they
// are: for comments and messages.
std::string ShowText(std::string_view bytes);

// "\xNN" for `byte`, in upper-case hex digits: the escape DecodeText reads back as that byte,
// and the one form of a byte written as hex for the board maker, the reader and the tests.
std::string HexEscape(unsigned char byte);
// `bytes` as they are, but every byte for which `keep` is false as HexEscape writes it.
std::string HexEscaped(std::string_view bytes, bool (*keep)(unsigned char byte));

struct KeyHelp {
  std::string key;
  std::string takes;  // "0-255", "text of at most 66 bytes", ...
  std::string fills;  // the file and the place
};
// Every key, in the order of the files.
std::vector<KeyHelp> Keys();

}  // namespace karvo::board
