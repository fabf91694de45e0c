/*
 * Reads key = value lines into a Board, then turns its directory prefixes into the form the
 * board's files will hold. The kKeys table drives the work: ReadDescription looks a key up there,
 * TakeValue checks the value by the key's kind and stores it through the key's function, and Keys
 * builds the help from the same rows. PlaceDirectories comes after reading, because it rewrites
 * the stored prefixes and takes the line of each key from given_at for its messages. Problems are
 * added to a list of errors and the work goes on, so one run reports several. Texts are UTF-8
 * outside and code page 437 inside the Board.
 */
#include "tools/board_description.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <filesystem>

#include "platform/dos_path.h"
#include "platform/env.h"
#include "platform/file_names.h"

namespace karvo::board {

namespace {

// The kind selects the checks in TakeValue and the wording in Keys, so a new kind needs a branch
// in both.
enum class Kind {
  kDoorText,    // a line of SFDOORS.DAT
  kRecordText,  // a length-prefixed text of a record
  kDirectory,   // a directory prefix: relative (until placed), absolute, or in DOS form
  kNumber,
  kUsers,  // a record count, or "none" for no user file
};

// A row must keep low and high within the type of the field it stores to: the store functions cast
// without checking and rely on TakeValue having tested the range. For a directory, high is tested
// only in PlaceDirectories, since the final length is not known earlier.
struct Key {
  const char* name;
  Kind kind;
  int64_t low;   // numbers: the smallest value
  int64_t high;  // numbers: the largest value; texts: the room in bytes
  const char* fills;
  // Stores a checked value: `number` for numbers, `text` (code page 437) for texts.
  void (*store)(Board& board, int64_t number, const std::string& text);
};

constexpr int64_t kInt32Low = INT32_MIN;
constexpr int64_t kInt32High = INT32_MAX;

// The keys, in the order of the files and their fields.
const Key kKeys[] = {
    {"CallerName", Kind::kDoorText, 0, kDoorLineRoom, "SFDOORS.DAT line 2",
     [](Board& b, int64_t, const std::string& t) { b.door.CallerName = t; }},
    {"ConnectSpeed", Kind::kDoorText, 0, kDoorLineRoom, "SFDOORS.DAT line 5 (0: local)",
     [](Board& b, int64_t, const std::string& t) { b.door.ConnectSpeed = t; }},
    {"HostDataPath", Kind::kDirectory, 0, kDoorLineRoom, "SFDOORS.DAT line 9, SFNODE.DAT's home",
     [](Board& b, int64_t, const std::string& t) { b.door.HostDataPath = t; }},
    {"ErrorCorrection", Kind::kDoorText, 0, kDoorLineRoom, "SFDOORS.DAT line 21 (TRUE)",
     [](Board& b, int64_t, const std::string& t) { b.door.ErrorCorrection = t; }},
    {"NodeText", Kind::kDoorText, 0, kDoorLineRoom, "SFDOORS.DAT line 24",
     [](Board& b, int64_t, const std::string& t) { b.door.NodeText = t; }},
    {"CallerLocation", Kind::kDoorText, 0, kDoorLineRoom, "SFDOORS.DAT line 32",
     [](Board& b, int64_t, const std::string& t) { b.door.CallerLocation = t; }},
    {"PrivateAccess", Kind::kNumber, 0, 255, "SFNODE.DAT byte 5 (0: public)",
     [](Board& b, int64_t n, const std::string&) {
       b.node.PrivateAccess = static_cast<uint8_t>(n);
     }},
    {"SysopAvailable", Kind::kNumber, 0, 255, "SFNODE.DAT byte 7 (0: not available)",
     [](Board& b, int64_t n, const std::string&) {
       b.node.SysopAvailable = static_cast<uint8_t>(n);
     }},
    {"DataPath", Kind::kDirectory, 0, kDataPathRoom,
     "SFNODE.DAT at 18; home of SFSYSTEM.DAT, SFUSERS.DAT, KARVO.DAT",
     [](Board& b, int64_t, const std::string& t) { b.node.DataPath = t; }},
    {"BulletinPath", Kind::kDirectory, 0, kBulletinPathRoom,
     "SFNODE.DAT at 47; home of ALL.BBS and ALL.CLR",
     [](Board& b, int64_t, const std::string& t) { b.node.BulletinPath = t; }},
    {"CallsToday", Kind::kNumber, 0, 65535, "SFSYSTEM.DAT at 1",
     [](Board& b, int64_t n, const std::string&) {
       b.system.CallsToday = static_cast<uint16_t>(n);
     }},
    {"MessagesToday", Kind::kNumber, 0, 65535, "SFSYSTEM.DAT at 3",
     [](Board& b, int64_t n, const std::string&) {
       b.system.MessagesToday = static_cast<uint16_t>(n);
     }},
    {"UploadsToday", Kind::kNumber, 0, 65535, "SFSYSTEM.DAT at 5",
     [](Board& b, int64_t n, const std::string&) {
       b.system.UploadsToday = static_cast<uint16_t>(n);
     }},
    {"DownloadsToday", Kind::kNumber, 0, 65535, "SFSYSTEM.DAT at 7",
     [](Board& b, int64_t n, const std::string&) {
       b.system.DownloadsToday = static_cast<uint16_t>(n);
     }},
    {"DoorsToday", Kind::kNumber, -32768, 32767, "SFSYSTEM.DAT at 29",
     [](Board& b, int64_t n, const std::string&) {
       b.system.DoorsToday = static_cast<int16_t>(n);
     }},
    {"TotalCalls", Kind::kNumber, kInt32Low, kInt32High, "SFSYSTEM.DAT at 31",
     [](Board& b, int64_t n, const std::string&) {
       b.system.TotalCalls = static_cast<int32_t>(n);
     }},
    {"StartDate", Kind::kRecordText, 0, kStartDateRoom, "SFSYSTEM.DAT at 44 (MM-DD-YY)",
     [](Board& b, int64_t, const std::string& t) { b.system.StartDate = t; }},
    {"SysopName", Kind::kRecordText, 0, kSysopNameRoom, "SFSYSTEM.DAT at 92",
     [](Board& b, int64_t, const std::string& t) { b.system.SysopName = t; }},
    {"NodeCount", Kind::kNumber, 0, 255, "SFSYSTEM.DAT byte 159",
     [](Board& b, int64_t n, const std::string&) { b.system.NodeCount = static_cast<uint8_t>(n); }},
    {"Users", Kind::kUsers, 0, UINT32_MAX, "SFUSERS.DAT's size in 315-byte records",
     [](Board& b, int64_t n, const std::string&) { b.users = n; }},
};

// Names match exactly, case included. The pointer leads into the static table, so it stays valid.
const Key* FindKey(std::string_view name) {
  for (const Key& key : kKeys)
    if (name == key.name) return &key;
  return nullptr;
}

// The result is a view into the caller's text, and a text of blanks and tabs alone gives an empty
// view. Only those two characters are cut, so a CR has to be removed beforehand.
std::string_view Trim(std::string_view text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// Converts UTF-8 text to code page 437; false when a character has no code page 437 byte or the
// text is no UTF-8.
bool ToCodePage437(std::string_view utf8, std::string* out) {
  iconv_t converter = iconv_open("CP437", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(utf8);
  std::string bytes(in.size(), '\0');  // never longer than its UTF-8
  char* from = in.data();
  size_t from_left = in.size();
  char* to = bytes.data();
  size_t to_left = bytes.size();
  // iconv moves the pointers and lowers the counts as it goes, so to_left ends as the unused tail
  // of the buffer, which is cut off below. A sequence broken off at the end of the text also
  // counts as failure.
  bool whole = iconv(converter, &from, &from_left, &to, &to_left) != static_cast<size_t>(-1);
  iconv_close(converter);
  // Leaving before the append keeps *out unchanged when the conversion fails.
  if (!whole) return false;
  *out += bytes.substr(0, bytes.size() - to_left);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// See DecodeText.
std::string Decode(std::string_view value, std::string* bytes) {
  std::string run;  // UTF-8 not yet converted
  // Plain text is gathered and converted in runs, because an escape names a code page 437 byte
  // that must not pass through the conversion: \xC4 puts the byte C4 into the result as it stands.
  // Flushing before each escape keeps the bytes in order.
  auto flush = [&]() {
    bool ok = ToCodePage437(run, bytes);
    run.clear();
    return ok;
  };
  for (size_t i = 0; i < value.size(); ++i) {
    // Looking for the backslash byte by byte is sound in UTF-8, where each byte of a multibyte
    // character is 0x80 or more.
    if (value[i] != '\\') {
      run += value[i];
      continue;
    }
    if (!flush()) return "holds a character that code page 437 lacks, or bytes that are no UTF-8";
    if (i + 1 < value.size() && value[i + 1] == '\\') {
      *bytes += '\\';
      ++i;
    } else if (i + 3 < value.size() && value[i + 1] == 'x' && HexDigit(value[i + 2]) >= 0 &&
               HexDigit(value[i + 3]) >= 0) {
      *bytes += static_cast<char>(HexDigit(value[i + 2]) * 16 + HexDigit(value[i + 3]));
      // The escape is four characters long; the loop's own step takes the fourth. Exactly two
      // digits are read, so \x20a is a blank followed by "a".
      i += 3;
    } else {
      return "has a \\ that is neither \\\\ nor \\x and two hex digits";
    }
  }
  // Converts what follows the last escape, or the whole value when it has none.
  if (!flush()) return "holds a character that code page 437 lacks, or bytes that are no UTF-8";
  return "";
}

// A decimal number with an optional sign. False when the text is none or the number is too big
// for any field.
bool ParseWhole(std::string_view text, int64_t* number) {
  // std::from_chars accepts a leading minus but no plus, so one plus is dropped here and a second
  // is refused.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
  // Both tests are needed: the error code catches a number too big for 64 bits, and the end
  // pointer catches text left over behind the digits.
  return error == std::errc() && end == text.data() + text.size();
}

// "0-255", or "-32768 to 32767" when the range holds negative numbers.
std::string RangeText(const Key& key) {
  return std::to_string(key.low) + (key.low < 0 ? " to " : "-") + std::to_string(key.high);
}

// Tells a malformed number from one that is too big. A run of thirty digits passes here and fails
// in ParseWhole, so TakeValue reports it as out of range rather than as no whole number.
bool AllDigits(std::string_view text) {
  if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Why the value of `key` is refused, or the empty text; a taken value is stored in `board`.
std::string TakeValue(const Key& key, std::string_view value, Board* board) {
  const std::string shown = std::string(key.name) + " " + std::string(value);
  if (key.kind == Kind::kNumber || key.kind == Kind::kUsers) {
    if (key.kind == Kind::kUsers && value == "none") {
      // -1 marks that there is no user file. It lies below the key's low of 0, so a typed -1 is
      // refused as out of range and only the word none can produce it.
      key.store(*board, -1, "");
      return "";
    }
    int64_t number = 0;
    if (value.empty()) return std::string(key.name) + " has no value";
    if (!AllDigits(value))
      return shown + (key.kind == Kind::kUsers ? " is neither a whole number nor none"
                                               : " is not a whole number");
    // The order matters: number is compared with the limits only once ParseWhole has filled it.
    if (!ParseWhole(value, &number) || number < key.low || number > key.high)
      return shown + " is out of range " + RangeText(key);
    key.store(*board, number, "");
    return "";
  }

  std::string bytes;
  // Decoding comes before the checks so that lengths count stored bytes: "ä" takes two bytes in
  // UTF-8 but one in the field.
  std::string refused = Decode(value, &bytes);
  if (!refused.empty()) return std::string(key.name) + " " + refused;
  if (key.kind == Kind::kDirectory) {
    bool control = false;
    // A control byte can arrive through an escape such as \x0A, so the decoded bytes are searched,
    // not the text as written.
    for (unsigned char byte : bytes) control = control || byte < 0x20;
    if (IsDosForm(bytes) || bytes.starts_with('/')) {
      if (control) return shown + " holds a control byte";
    } else {
      // Normalising first lets harmless detours through: "a/../b" becomes "b" and is taken, while
      // "a/../../b" becomes "../b" and is refused for its first part. The board directory is not
      // known here, so only the text of the path is judged.
      std::filesystem::path path = std::filesystem::path(bytes).lexically_normal();
      if (control || (!path.empty() && *path.begin() == ".."))
        return shown + " is not a directory inside the board directory (give it relative to it)";
    }
  } else {
    int length = static_cast<int>(bytes.size());
    if (length > key.high)
      return std::string(key.name) + " is " + std::to_string(length) + " bytes, more than the " +
             std::to_string(key.high) +
             (key.kind == Kind::kDoorText ? " of a door line" : " its field holds");
    if (key.kind == Kind::kDoorText && bytes.find('\r') != std::string::npos)
      return std::string(key.name) + " holds a CR, which would end its door line";
  }
  // Reached only when the checks of its kind have passed, so a refused value leaves the board as
  // it was.
  key.store(*board, 0, bytes);
  return "";
}

// The UTF-8 of each code page 437 byte from 0x80 on, or "" for one that does not come back to
// the same byte through UTF-8.
const std::string& Utf8Of(unsigned char byte) {
  // Built once, on the first call. When no converter can be opened the entries all stay empty, and
  // Encode then writes these bytes as \xNN.
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> utf8;
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1)) return utf8;
    for (int i = 0; i < 128; ++i) {
      char in = static_cast<char>(0x80 + i);
      char out[8];
      char* from = &in;
      size_t from_left = 1;
      char* to = out;
      size_t to_left = sizeof out;
      if (iconv(converter, &from, &from_left, &to, &to_left) == static_cast<size_t>(-1)) continue;
      std::string text(out, sizeof out - to_left);
      std::string back;
      // Only a byte that survives the way there and back gets an entry, so text written by Encode
      // decodes to the byte it came from.
      if (ToCodePage437(text, &back) && back == std::string(1, in)) utf8[i] = text;
    }
    iconv_close(converter);
    return utf8;
  }();
  // The byte must be 0x80 or more, which Encode tests before calling: 0x80 is entry 0 and 0xFF is
  // entry 127.
  return table[byte - 0x80];
}

// `bytes` as UTF-8 text, "\xNN" for a control byte and for a byte without its own character.
// With `escape_backslash` a backslash is "\\" and a blank at either end is "\x20", so that the
// text reads back as the same bytes.
std::string Encode(std::string_view bytes, bool escape_backslash) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    // ReadDescription trims each value, so a blank at either end would be lost unless escaped.
    // Blanks in the middle can stay as they are.
    const bool end_blank = byte == ' ' && (i == 0 || i + 1 == bytes.size());
    if (byte == '\\' && escape_backslash) {
      text += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F && !(end_blank && escape_backslash)) {
      text += static_cast<char>(byte);
    } else if (byte >= 0x80 && !Utf8Of(byte).empty()) {
      text += Utf8Of(byte);
    } else {
      // Takes control bytes, 0x7F, high bytes without an entry, and end blanks when escaping is
      // on.
      text += HexEscape(byte);
    }
  }
  return text;
}

}  // namespace

// The bytes are appended to what *bytes already holds, and after a refusal the part before the
// fault may be there too. The returned text is the reason, empty on success.
std::string DecodeText(std::string_view value, std::string* bytes) {
  return Decode(value, bytes);
}

// The inverse of DecodeText, meant for a value that will be read again.
std::string EncodeText(std::string_view bytes) {
  return Encode(bytes, true);
}

// For display only: a backslash stays single, so the four characters \x41 in the bytes would read
// back as "A".
std::string ShowText(std::string_view bytes) {
  return Encode(bytes, false);
}

// The high half comes first and there are always two digits, as Decode requires: 0x1B gives \x1B
// and 0x07 gives \x07.
std::string HexEscape(unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
}

// The caller's test alone decides what stays, so a backslash it keeps is not doubled.
std::string HexEscaped(std::string_view bytes, bool (*keep)(unsigned char byte)) {
  std::string text;
  for (unsigned char byte : bytes) {
    if (keep(byte))
      text += static_cast<char>(byte);
    else
      text += HexEscape(byte);
  }
  return text;
}

Description BlankDescription() {
  Description description;
  Board& board = description.board;
  board.door = DoorFields{"", "", "", "", "", ""};
  board.node = NodeFields{0, 0, "", ""};
  board.system = SystemFields{0, 0, 0, 0, 0, 0, "", "", 0};
  // 0 is a user file without records, unlike the -1 that stands for no file.
  board.users = 0;
  return description;
}

void ReadDescription(const std::string& name, std::string_view text, Description* description,
                     std::vector<std::string>* errors) {
  // Lives for one call, so a key repeated within a text is refused, while a later call on the same
  // description may replace a value from an earlier one.
  std::map<std::string, int> given_here;  // key -> line
  int number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    // On a last line without a newline, end is npos and substr takes all that is left; the next
    // statement then empties the text and ends the loop.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);  // a CR LF line end
    line = Trim(line);
    if (line.empty() || line.starts_with('#')) continue;

    const std::string where = name + ":" + std::to_string(number);
    auto refuse = [&](const std::string& why) { errors->push_back(where + ": " + why); };
    // The first = divides the line, so a value may itself contain one.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      refuse("expected key = value");
      continue;
    }
    std::string key_name(Trim(line.substr(0, equals)));
    const Key* key = FindKey(key_name);
    if (key == nullptr) {
      refuse(key_name.empty() ? "no key before =" : "unknown key " + key_name);
      continue;
    }
    // The key is noted before its value is checked, so a second line for it is refused even when
    // the first had a bad value.
    auto [earlier, first] = given_here.emplace(key_name, number);
    if (!first) {
      refuse(key_name + " is given twice (also on line " + std::to_string(earlier->second) + ")");
      continue;
    }
    std::string refused = TakeValue(*key, Trim(line.substr(equals + 1)), &description->board);
    if (!refused.empty()) {
      refuse(refused);
      continue;
    }
    // Recorded only for a value that was taken, as "name:line"; PlaceDirectories puts it in front
    // of its messages.
    description->given_at[key_name] = where;
  }
}

namespace {

// A directory prefix of the board and what the maker and KARVO put there.
struct BoardDirectory {
  const char* key;
  // Points into the Board, so writing through it changes the description itself.
  std::string* prefix;
  int room;
  const char* field;
  std::vector<const char*> names;  // the files the maker and KARVO put there
};

// A relative POSIX-form `prefix` placed under the board directory `root`, ending in '/'.
std::string PlacedUnder(const std::string& root, const std::string& prefix) {
  // With root "/bbs", the prefix "data/./text" gives "/bbs/data/text/", and an empty prefix gives
  // "/bbs/".
  std::filesystem::path relative = std::filesystem::path(prefix).lexically_normal();
  std::string placed = root;
  if (!placed.ends_with('/')) placed += '/';
  std::string inside = relative.generic_string();
  // Normalising turns "./" or "a/.." into ".", which means the root itself and must not be added
  // as a part of the path.
  if (inside == ".") inside.clear();
  if (!inside.empty() && !inside.ends_with('/')) inside += '/';
  return placed + inside;
}

// Why the DOS-form prefix of `directory` names no place once its drive is known, or "" when it
// does; `shown` begins the message.
std::string DosPlaceRefused(const BoardDirectory& directory, const std::string& shown,
                            const std::string& root, const Layout& layout) {
  const std::string& prefix = *directory.prefix;
  // Clearing bit 0x20 makes an ASCII letter upper case, so "d:" and "D:" find the same entry. The
  // range test below rejects whatever is no letter.
  const char letter = prefix.empty() ? '\0' : static_cast<char>(prefix[0] & ~0x20);
  const bool drive = prefix.size() >= 2 && letter >= 'A' && letter <= 'Z' && prefix[1] == ':';
  // Testing drive first keeps the index within A to Z; A is entry 0.
  if (drive && layout.drives[letter - 'A'].empty())
    return shown + " is on drive " + letter + ", which has no directory: give --drive " + letter +
           "=DIR";
  DriveMap drives;
  for (int i = 0; i < kDriveCount; ++i) drives.drive[i] = layout.drives[i].c_str();
  // Each file name is tried, since a prefix may fit with a short name and be too long with
  // another.
  for (const char* name : directory.names) {
    char path[256];
    size_t fixed = 0;
    if (TranslateDosPath(prefix + name, drives, root, path, sizeof path, &fixed) == kNoFailure)
      continue;
    // Translation has failed by now, so the form of the prefix picks the likely cause: a root
    // without a drive, or else the length.
    if (!drive && (prefix[0] == '\\' || prefix[0] == '/'))
      return shown + " has a root but no drive, and no --drive holds the board directory " + root;
    return shown + " joined with " + name + " is longer than 255 bytes";
  }
  return "";
}

}  // namespace

void PlaceDirectories(const std::string& root, Description* description,
                      std::vector<std::string>* errors, const Layout& layout) {
  Board& board = description->board;
  const BoardDirectory directories[] = {
      {"HostDataPath",
       &board.door.HostDataPath,
       kDoorLineRoom,
       "a door line holds",
       {kNodeFileName}},
      {"DataPath",
       &board.node.DataPath,
       kDataPathRoom,
       "its field holds",
       {kSystemFileName, kUserFileName, kLastCallerFileName}},
      {"BulletinPath",
       &board.node.BulletinPath,
       kBulletinPathRoom,
       "its field holds",
       {kPlainBulletinName, kColourBulletinName}},
  };
  for (const BoardDirectory& directory : directories) {
    auto at = description->given_at.find(directory.key);
    // A key that was not given has no line to name, so its message starts with the key. Its blank
    // prefix is still placed, at the root.
    const std::string where = at == description->given_at.end() ? "" : at->second + ": ";
    // Remembered before the prefix is rewritten, because only a directory placed under the root
    // can be shortened by moving the board, as the length message advises.
    const bool as_given = IsDosForm(*directory.prefix) || directory.prefix->starts_with('/');
    if (!as_given) *directory.prefix = PlacedUnder(root, *directory.prefix);
    // A relative directory under a board directory with a drive (D:/BBS on Windows) is in DOS
    // form once placed, and must name a place as one.
    const bool dos = IsDosForm(*directory.prefix);

    const std::string& prefix = *directory.prefix;
    const int length = static_cast<int>(prefix.size());
    // Measured after placing, since the root's length counts towards the room in the field. A
    // prefix that is too long skips the drive check and so gets one message.
    if (length > directory.room) {
      errors->push_back(where + directory.key + " " + ShowText(prefix) + " is " +
                        std::to_string(length) + " bytes, more than the " +
                        std::to_string(directory.room) + " " + directory.field +
                        (as_given ? "" : "; choose a shorter board directory"));
      continue;
    }
    // A prefix starting with "/" needs no drive, so its check ends here.
    if (!dos) continue;
    // A DOS-form prefix must name a place once its drive is known.
    const std::string refused =
        DosPlaceRefused(directory, where + directory.key + " " + ShowText(prefix), root, layout);
    if (!refused.empty()) errors->push_back(refused);
  }
}

// Rows come out in table order, and the limits are taken from the same low and high that the
// checks use.
std::vector<KeyHelp> Keys() {
  std::vector<KeyHelp> keys;
  for (const Key& key : kKeys) {
    std::string takes;
    switch (key.kind) {
      case Kind::kDoorText:
        takes = "text, at most 255 bytes, no CR";
        break;
      case Kind::kRecordText:
        takes = "text, at most " + std::to_string(key.high) + " bytes";
        break;
      case Kind::kDirectory:
        // "Placed" tells the reader that the board directory in front of a relative one is counted
        // too.
        takes = "directory, at most " + std::to_string(key.high) + " bytes placed";
        break;
      case Kind::kNumber:
        takes = RangeText(key);
        break;
      case Kind::kUsers:
        takes = "0-" + std::to_string(key.high) + ", or none";
        break;
    }
    keys.push_back({key.name, takes, key.fills});
  }
  return keys;
}

}  // namespace karvo::board
