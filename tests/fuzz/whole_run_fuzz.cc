// A whole run, in-process, on a board made from the fuzzer's bytes: the door file's lines (or
// any bytes), the node and system records, the user file's size, KARVO.DAT, the old bulletins,
// the command line, the clock, now and then one file operation that fails, and now and then a
// file system without hard links.
//
// Checked on every run:
// - no host file changes or is opened for writing, and nothing is left but the files the run
//   writes (no temporary file);
// - KARVO.DAT is its old content or the run's new content, whole;
// - a run that ends with 0 has both new bulletins, each opening with the control line and ending
//   with 0x10 0x0C, and in every line the colour form shows what the plain form shows; no
//   control byte of a caller's text reaches a bulletin; any other end leaves both old bulletins;
// - without an injected failure: the callers count and the last caller are those of the files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "driver/run.h"
#include "intake/host_data.h"
#include "intake/intake.h"
#include "platform/runtime.h"
#include "switches/switches.h"
#include "tests/bulletin/bulletin_support.h"
#include "tests/faults/file_snapshot.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_env.h"
#include "tools/board_description.h"
#include "tools/board_files.h"

namespace karvo::fuzz {
namespace {

using testing::Snapshot;
using testing::SplitLines;

// The sysop's own texts are written to the bulletins as they are; as a sysop types them they
// hold no control byte.
std::string Printable(std::string text) {
  for (char& byte : text) {
    unsigned char b = static_cast<unsigned char>(byte);
    if (b < 0x20) byte = static_cast<char>(b + 0x40);
    if (b == 0x7F) byte = '~';
  }
  return text;
}

// A door line's value with no CR and no Ctrl-Z, so that every line stays where it is put.
std::string OneLine(std::string text) {
  for (char& byte : text)
    if (byte == '\r' || byte == '\x1A') byte = ' ';
  return text;
}

// A path prefix that stays inside the scratch directory, in POSIX form (DOS paths have a fuzz
// target of their own).
std::string NoSlash(std::string text) {
  for (char& byte : text)
    if (byte == '/' || byte == '\\' || byte == ':') byte = '_';
  return text;
}

// A command-line argument: no NUL.
std::string NoNul(std::string text) {
  for (char& byte : text)
    if (byte == '\0') byte = '0';
  return text;
}

std::string FlipCase(std::string text) {
  for (char& byte : text) {
    if (byte >= 'a' && byte <= 'z')
      byte = static_cast<char>(byte - 0x20);
    else if (byte >= 'A' && byte <= 'Z')
      byte = static_cast<char>(byte + 0x20);
  }
  return text;
}

// Bytes as they can be read in a message: every byte outside 0x20-0x7E as \xNN.
std::string Shown(const std::string& bytes) {
  return board::HexEscaped(bytes, [](unsigned char byte) { return byte >= 0x20 && byte < 0x7F; });
}

std::string TrimRight(std::string text) {
  return text.erase(text.find_last_not_of(' ') + 1);
}

enum class Old { kText, kAbsent, kDirectory, kReadOnly };

// An old bulletin (or store) at `path`, when the path can exist.
void PutOld(const std::string& path, Old kind, const std::string& bytes) {
  if (path.find('\0') != std::string::npos) return;
  if (kind == Old::kDirectory) {
    mkdir(path.c_str(), 0755);
  } else if (kind != Old::kAbsent) {
    PutFile(path, bytes);
    if (kind == Old::kReadOnly) chmod(path.c_str(), 0444);
  }
}

int Mode(const std::string& path) {
  struct stat st;
  return path.find('\0') == std::string::npos && stat(path.c_str(), &st) == 0
             ? static_cast<int>(st.st_mode & 07777)
             : -1;
}

bool HasControlByte(const std::string& line, bool colour) {
  for (unsigned char byte : line)
    if ((byte < 0x20 || byte == 0x7F) && !(colour && byte == 0x1B)) return true;
  return false;
}

// Both new bulletins, line by line.
void CheckBulletins(const std::string& plain, const std::string& colour) {
  using namespace karvo::testing;
  Check(plain.starts_with("\x02\x03\x0C\r\n") && colour.starts_with("\x02\x03\x0C\r\n"),
        "a bulletin does not open with the control line");
  Check(plain.ends_with("\x10\x0C") && colour.ends_with("\x10\x0C"),
        "a bulletin does not end with 0x10 0x0C");
  const std::vector<std::string> plain_lines = SplitLines(plain);
  const std::vector<std::string> colour_lines = SplitLines(colour);
  Check(plain_lines.size() == kLineCount && colour_lines.size() == kLineCount,
        "a bulletin of other than 24 lines");
  const char full_block = Cp("█")[0];
  const char upper_half = Cp("▀")[0];
  for (int i = 1; i < kLineCount; ++i) {
    std::string p = plain_lines[static_cast<size_t>(i)];
    std::string c = colour_lines[static_cast<size_t>(i)];
    if (i == kCreditLine) {
      p.resize(p.size() - 2);
      c.resize(c.size() - 2);
    }
    if ((i == kRow4 || i == kRow5) && (HasControlByte(p, false) || HasControlByte(c, true)))
      Fail("a caller's control byte reaches line " + std::to_string(i + 1));
    // A piece of 255 bytes may have been cut, and there the two forms part by design.
    if (p.size() >= 255 || c.size() >= 255) continue;
    std::string error;
    std::string visible = VisibleText(c, &error);
    if (!error.empty())
      Fail("line " + std::to_string(i + 1) + " of ALL.CLR: " + error + ": \"" + Shown(c) + "\"");
    bool same;
    if (i >= kBannerFirst && i < kBannerFirst + 8) {
      // The top edge and the bars draw their full blocks as upper halves.
      if (visible.size() == p.size())
        for (size_t k = 0; k < p.size(); ++k)
          if (p[k] == full_block && visible[k] == upper_half) visible[k] = full_block;
      same = visible == p;
    } else if ((i == kSysopLine || i == kStartDateLine) && Trim(visible).size() > 79) {
      // A centred text longer than the screen is cut to 79 columns in the plain form only.
      same = p == Trim(visible).substr(0, 79);
    } else if (i == kStartDateLine) {
      // The plain text is trimmed before it is centred; the colour text keeps its blank.
      same = Trim(visible) == Trim(p);
    } else {
      same = TrimRight(visible) == TrimRight(p);
    }
    if (!same)
      Fail("line " + std::to_string(i + 1) + " shows \"" + Shown(visible) + "\" in colour but \"" +
           Shown(p) + "\" in plain");
  }
}

}  // namespace
}  // namespace karvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace karvo;
  using namespace karvo::fuzz;
  Input in(data, size);

  // --- The board ---------------------------------------------------------------------------
  const uint8_t files = in.Byte();
  const uint8_t choices = in.Byte();
  const uint8_t more = in.Byte();
  const int door_mode = files & 3;  // lines ended by CR LF, by CR, by LF alone; or any bytes
  const int store_mode = (files >> 2) & 3;  // three lines, any bytes, absent, a directory
  const Old old_plain = static_cast<Old>((files >> 4) & 3);
  const Old old_colour = static_cast<Old>((files >> 6) & 3);
  const int users_mode = choices & 3;  // records, absent, more than 2^31 records, a directory
  const int switch_mode = (choices >> 2) & 3;  // /B /N, /N /B, with /?, any arguments
  const bool hidden = choices & 0x10;
  const int layout = (choices >> 5) & 3;
  const bool inject = choices & 0x80;

  board::DoorFields door;
  door.CallerName = OneLine(in.Text(300));
  door.ConnectSpeed = OneLine(in.Text(16));
  door.ErrorCorrection = (more & 1) ? OneLine(in.Text(8)) : "TRUE";
  door.NodeText = OneLine(in.Text(8));
  door.CallerLocation = OneLine(in.Text(300));
  board::NodeFields node;
  node.PrivateAccess = in.Byte();
  node.SysopAvailable = in.Byte();
  static const char* const kPrefixes[3][3] = {
      {"host/", "data/", "bull/"}, {"", "", ""}, {"h", "d", "b"}};
  if (layout < 3) {
    door.HostDataPath = kPrefixes[layout][0];
    node.DataPath = kPrefixes[layout][1];
    node.BulletinPath = kPrefixes[layout][2];
  } else {
    door.HostDataPath = Trim(OneLine(NoSlash(in.Text(40))));
    node.DataPath = NoSlash(in.Text(40));
    node.BulletinPath = NoSlash(in.Text(40));
  }
  board::SystemFields system;
  system.CallsToday = in.Word();
  system.MessagesToday = in.Word();
  system.UploadsToday = in.Word();
  system.DownloadsToday = in.Word();
  system.DoorsToday = static_cast<int16_t>(in.Word());
  system.TotalCalls = static_cast<int32_t>(in.Long());
  system.StartDate = Printable(in.Text(12));
  system.SysopName = Printable(in.Text(66));  // its room before NodeCount
  system.NodeCount = in.Byte();
  std::string node_record = board::EncodeNodeRecord(node);
  std::string system_record = board::EncodeSystemRecord(system);
  if (more & 2) node_record.resize(in.Byte());
  if (more & 4) system_record.resize(in.Byte());
  // A DataPath longer than its room runs into BulletinPath: the paths are what the record says.
  const std::string data_path = node_record.size() == 256 ? TextAt(node_record, 18) : "";
  const std::string bulletin_path = node_record.size() == 256 ? TextAt(node_record, 47) : "";

  int64_t users_size = static_cast<int64_t>(in.Word()) * 315;
  users_size += in.Byte() % 315;
  if (users_mode == 2) users_size = (int64_t{1} << 31 | in.Word()) * 315 + 314;

  std::string store_bytes;
  if (store_mode == 0) {
    for (size_t length : {100, 100, 8}) store_bytes += in.Text(length) + "\r\n";
  } else {
    store_bytes = in.Text(300);
  }
  const std::string plain_bytes = in.Text(200);
  const std::string colour_bytes = in.Text(200);

  std::vector<std::string> arguments;
  if (switch_mode == 3) {
    arguments.emplace_back();
    for (char byte : in.Text(160)) {
      if (byte == '\0')
        arguments.emplace_back();
      else
        arguments.back() += byte;
    }
  } else {
    const uint8_t quoting = in.Byte();
    static const char* const kQuotes[4][2] = {{"", ""}, {"\"", "\""}, {"'", "'"}, {"[", "]"}};
    const char* const* quote = kQuotes[quoting & 3];
    std::string name = NoNul(in.Text(100));
    std::string hidden_name = hidden ? FlipCase(Trim(door.CallerName)) : NoNul(in.Text(40));
    std::string b = std::string(quoting & 4 ? "-b" : "/B") + quote[0] + name + quote[1];
    std::string n = std::string(quoting & 8 ? "-n" : "/N") + quote[0] + hidden_name + quote[1];
    if (switch_mode == 1)
      arguments = {n, b};
    else
      arguments = {b, n};
    if (switch_mode == 2) arguments.push_back("/?");
  }

  TestEnv env;
  env.arguments = arguments;
  env.now = {1980 + in.Byte() % 120, 1 + in.Byte() % 12, 1 + in.Byte() % 28,
             in.Byte() % 24,         in.Byte() % 60,     in.Byte() % 60};
  const int fail_at = in.Byte();
  static const int kNumbers[] = {2, 3, 5, 100, 101};
  const int fail_number = kNumbers[in.Byte() % 5];
  if (inject) env.FailOperation(fail_at, fail_number);
  // A file system without hard links refuses every link with "access denied".
  if (more & 8) env.FailNth(FileOp::kLink, 1, kAccessDenied, true);

  // --- The files ---------------------------------------------------------------------------
  const ScratchScope scratch;
  for (const std::string& prefix : {door.HostDataPath, data_path, bulletin_path}) {
    size_t slash = prefix.rfind('/');
    if (slash != std::string::npos) mkdir(prefix.substr(0, slash).c_str(), 0755);
  }
  if (door_mode == 3) {
    PutFile("SFDOORS.DAT", in.Text(1000));
  } else {
    static const char* const kEnds[] = {"\r\n", "\r", "\n"};
    std::string bytes;
    for (const std::string& line : board::DoorLines(door)) bytes += line + kEnds[door_mode];
    PutFile("SFDOORS.DAT", bytes + in.Rest());
  }
  PutFile(door.HostDataPath + "SFNODE.DAT", node_record);
  PutFile(data_path + "SFSYSTEM.DAT", system_record);
  const std::string users_path = data_path + "SFUSERS.DAT";
  if (users_mode == 3) {
    PutOld(users_path, Old::kDirectory, "");
  } else if (users_mode != 1 && PutFile(users_path, "")) {
    Check(truncate(users_path.c_str(), static_cast<off_t>(users_size)) == 0,
          "cannot size SFUSERS.DAT");
  }
  const std::string store_path = data_path + "KARVO.DAT";
  const std::string plain_path = bulletin_path + "ALL.BBS";
  const std::string colour_path = bulletin_path + "ALL.CLR";
  static const Old kStoreKinds[] = {Old::kText, Old::kText, Old::kAbsent, Old::kDirectory};
  PutOld(store_path, kStoreKinds[store_mode], store_bytes);
  PutOld(plain_path, old_plain, plain_bytes);
  PutOld(colour_path, old_colour, colour_bytes);
  const int plain_mode = Mode(plain_path);
  const int colour_mode = Mode(colour_path);
  const Snapshot before = testing::TakeSnapshot();

  // --- The run -----------------------------------------------------------------------------
  const int code = RunInProcess(env, [] { RunProgram(); });
  Snapshot after = testing::TakeSnapshot();
  if (std::getenv("KARVO_FUZZ_VERBOSE") != nullptr)
    std::fprintf(stderr, "exit %d, %zu file operations, console:\n%s", code, env.operations.size(),
                 env.console.c_str());

  const bool failed = inject && static_cast<size_t>(fail_at) < env.operations.size();
  const FileOp failed_op = failed ? env.operations[static_cast<size_t>(fail_at)] : FileOp::kOpen;

  for (const auto& open : env.opens) {
    if (open.for_writing && open.path != store_path && open.path != plain_path &&
        open.path != colour_path)
      Fail("opened for writing: " + open.path);
  }

  // KARVO.DAT: the old content or the new one, whole. The door file and the /N value the run
  // went by are read again, from the same files and the same command line.
  HostData seen;
  TestEnv reader;
  reader.arguments = arguments;
  RunInProcess(reader, [&seen] {
    ReadDoorFile(&seen);
    if (SwitchPresent('N')) seen.HiddenName = SwitchValue('N');
    EndRun(kExitSuccess);
  });
  const std::string caller(seen.Door.CallerName.View());
  const bool is_hidden = Upper(caller) == Upper(std::string(seen.HiddenName.View()));
  const std::string new_store = caller + "\r\n" + std::string(seen.Door.CallerLocation.View()) +
                                "\r\n" + std::string(seen.Door.NodeText.View()) + "\r\n";
  auto entry = [](const Snapshot& s, const std::string& path) {
    auto it = s.find(path);
    return it == s.end() ? std::string("<absent>") : it->second;
  };
  const std::string old_store = entry(before, store_path);
  const std::string store_now = entry(after, store_path);
  if (code == 0 && !failed) {
    const bool existed = store_mode < 2;
    const std::string want = existed && is_hidden ? old_store : is_hidden ? "" : new_store;
    if (store_now != want) Fail("KARVO.DAT holds \"" + store_now + "\", not \"" + want + "\"");
  } else if (store_now != old_store && store_now != new_store && !(is_hidden && store_now == "")) {
    Fail("KARVO.DAT is neither old nor new: \"" + store_now + "\"");
  }

  // The three files are replaced together: after a run that failed before its commit was whole
  // all three are old. Only a failed sync of a directory comes after the new files are in place.
  const bool committed = code == 0 || (failed && failed_op == FileOp::kSyncDirectory);
  if (!committed)
    Check(store_now == old_store, "a failed run changed KARVO.DAT without its bulletins");

  // The bulletins: both new after a successful run, else both old.
  if (committed) {
    std::string plain, colour;
    Check(GetFile(plain_path, &plain) && GetFile(colour_path, &colour),
          "a successful run without both bulletins");
    CheckBulletins(plain, colour);
    if (plain_mode >= 0) Check(Mode(plain_path) == plain_mode, "ALL.BBS lost its permissions");
    if (colour_mode >= 0) Check(Mode(colour_path) == colour_mode, "ALL.CLR lost its permissions");
    if (code == 0)
      Check(env.console.starts_with("\nThank you for using KARVO.\n\n"), "the closing lines");
  } else {
    Check(entry(after, plain_path) == entry(before, plain_path) &&
              entry(after, colour_path) == entry(before, colour_path),
          "a failed run changed the bulletins");
  }

  // Nothing else changed: the host files are as they were and no temporary file is left. A
  // failed removal of the old ALL.BBS's backup link cannot help leaving that link.
  Snapshot rest_before = before;
  for (const std::string* path : {&store_path, &plain_path, &colour_path}) {
    rest_before.erase(*path);
    after.erase(*path);
  }
  // The board locks stay, empty, in the directories that could hold them.
  for (auto it = after.begin(); it != after.end();) {
    const bool lock =
        it->first.ends_with("KARVO.LCK") && rest_before.count(it->first) == 0 &&
        // Still marked ("1") only where the run failed to clear the mark, or left a file behind
        // that it could not remove: a run that ends in order clears its marks, whatever its end.
        (it->second.empty() ||
         (it->second == "1" && failed &&
          (failed_op == FileOp::kMarkLock || failed_op == FileOp::kRemove)));
    it = lock ? after.erase(it) : std::next(it);
  }
  if (failed && failed_op == FileOp::kRemove && code == 0) {
    for (auto it = after.begin(); it != after.end(); ++it) {
      if (it->first.find(".karvo-old-") != std::string::npos &&
          (it->second == entry(before, plain_path) || it->second == entry(before, store_path))) {
        after.erase(it);
        break;
      }
    }
  }
  const std::string changes = testing::Differences(rest_before, after);
  if (!changes.empty())
    Fail("files changed or left behind (exit " + std::to_string(code) + "):\n" + changes);

  // What the files say reaches the bulletin.
  if (code == 0 && !failed) {
    std::string plain;
    GetFile(plain_path, &plain);
    const std::vector<std::string> lines = SplitLines(plain);
    int64_t records = users_mode == 1 || users_mode == 3 ? 0 : users_size / 315;
    if (records > 2147483647) records = 2147483647;
    Check(lines[testing::kRow1 + 1].starts_with(testing::Cp("   TOTAL Callers──────] ") +
                                                Grouped(records) + " "),
          "the callers cell is not the whole records of SFUSERS.DAT");
    std::vector<std::string> want = {"Unknown", "Unknown", "1"};
    if (store_mode < 2) {
      want = TextLines(store_bytes, 3);
      for (std::string& line : want) line = Trim(line);
    }
    // The bulletin shows control bytes of a caller's text as "?", and cuts a cell at 255 bytes.
    auto shown = [](const std::string& label, std::string value) {
      for (char& byte : value)
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
      return Cut(label + value, 255);
    };
    Check(
        lines[testing::kRow5].starts_with(shown(testing::Cp("   Calling From───────] "), want[1])),
        "the calling-from cell is not the location KARVO.DAT holds");
    if (system.NodeCount == 1)
      Check(lines[testing::kRow4].starts_with(
                shown(testing::Cp("   Last Caller────────] "), want[0])),
            "the last-caller cell is not the name KARVO.DAT holds");
  }
  return 0;
}
