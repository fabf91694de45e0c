// karvo-board: writes a host board's four files from text descriptions, so KARVO can be tried
// and tested without a board; and shows an existing board's files as KARVO finds them.
//
//   karvo-board [--drive X=DIR]... [--lower-case-names] DIRECTORY DESCRIPTION...
//   karvo-board --read DIRECTORY
//   karvo-board --keys
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_path.h"
#ifdef _WIN32
#include "platform/windows/windows_env.h"
#else
#include "platform/posix/posix_env.h"
#endif
#include "tools/board_description.h"
#include "tools/board_files.h"
#include "tools/board_reader.h"

namespace {

constexpr char kUsage[] =
    "usage: karvo-board [--drive X=DIR]... [--lower-case-names] DIRECTORY DESCRIPTION...\n"
    "       karvo-board --read DIRECTORY\n"
    "       karvo-board --keys\n"
    "\n"
    "Writes SFDOORS.DAT into DIRECTORY (created when missing), and SFNODE.DAT, SFSYSTEM.DAT\n"
    "and SFUSERS.DAT into the directories the descriptions give, relative to DIRECTORY; the\n"
    "bulletin directory is created. A description holds one `key = value` a line; `#` starts a\n"
    "comment line. A later description's value replaces an earlier one's, so a board's\n"
    "description can be followed by one caller's. Keys not given are empty texts, 0, an empty\n"
    "user file, and DIRECTORY itself for the directories. --keys lists the keys.\n"
    "\n"
    "A directory may also be absolute (/srv/bbs/data/) or in DOS form (C:\\\\SF\\\\DATA\\\\\n"
    "in the description): either is written into the files as given. --drive C=DIR lays the\n"
    "files of drive C out under DIR (as KARVO_DRIVE_C=DIR maps it for KARVO);\n"
    "--lower-case-names names new files, and new directories of DOS-form prefixes, in lower\n"
    "case.\n"
    "\n"
    "--read prints the board whose SFDOORS.DAT is in DIRECTORY as a description, following its\n"
    "directories as KARVO does (drives from KARVO_DRIVE_A to KARVO_DRIVE_Z, names in any case),\n"
    "with comment lines on where each file was found or why it was not. It writes nothing.\n";

int Keys() {
  for (const karvo::board::KeyHelp& key : karvo::board::Keys())
    std::printf("%-16s %-37s %s\n", key.key.c_str(), key.takes.c_str(), key.fills.c_str());
  std::fputs(
      "\n"
      "A directory is relative to the board directory (written as an absolute path ending in\n"
      "/), absolute (written as given), or in DOS form: C:\\\\SF\\\\DATA\\\\ for C:\\SF\\DATA\\\n"
      "(written as given; its files go under the directory of --drive C=DIR).\n"
      "--lower-case-names names new files, and new directories of DOS-form prefixes, in lower\n"
      "case.\n",
      stdout);
  return 0;
}

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// --read DIRECTORY: the board there as KARVO finds it, run there.
int ReadBoardIn(const std::string& directory) {
  if (::chdir(directory.c_str()) != 0) {
    std::fprintf(stderr, "karvo-board: cannot enter %s: %s\n", directory.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::error_code error;
  const std::string cwd = std::filesystem::current_path(error).string();
  if (error) {
    std::fprintf(stderr, "karvo-board: cannot name the directory %s: %s\n", directory.c_str(),
                 error.message().c_str());
    return 1;
  }
  // The env of a run, for its drives and its lookups in any case; the process's signals, umask
  // and console are left as they are.
#ifdef _WIN32
  karvo::WindowsEnv env(/*owns_process=*/false);
#else
  karvo::PosixEnv env(0, nullptr, /*owns_process=*/false);
#endif
  karvo::DriveMap drives;
  karvo::ReadDriveMap([&env](char letter) { return env.DosDrive(letter); }, &drives);
  const karvo::board::BoardReading reading = karvo::board::ReadBoard(&env, cwd, drives);
  std::fputs(reading.description.c_str(), stdout);
  return reading.complete ? 0 : 1;
}

// False when `path` cannot be opened or read to its end; a directory opens but cannot be read.
bool ReadWholeFile(const std::string& path, std::string* bytes) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes->append(block, got);
  const bool read = !std::ferror(file);
  std::fclose(file);
  return read;
}

// `given` made absolute, with '/' separators and without a '/' at its end. On Windows a path on
// the current drive loses its drive, so that it is no DOS-form directory: it is written into the
// files and used as it stands, as on Linux (a board on another drive needs a --drive mapping).
std::string BoardPath(const std::string& given) {
  std::string path = std::filesystem::absolute(given).lexically_normal().generic_string();
#ifdef _WIN32
  std::error_code error;
  const std::string here = std::filesystem::current_path(error).generic_string();
  if (!error && path.size() >= 2 && path[1] == ':' && here.size() >= 2 &&
      (path[0] | 0x20) == (here[0] | 0x20))
    path.erase(0, 2);
#endif
  if (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--keys") return Keys();
  if (args.size() == 2 && args[0] == "--read") return ReadBoardIn(args[1]);

  karvo::board::Layout layout;
  size_t first = 0;  // the board directory's argument
  for (; first < args.size() && args[first].starts_with("-"); ++first) {
    const std::string& option = args[first];
    if (option == "--lower-case-names") {
      layout.lower_case_names = true;
      continue;
    }
    if (option != "--drive" || first + 1 == args.size()) return Usage();
    const std::string& drive = args[++first];
    const char letter = drive.empty() ? '\0' : static_cast<char>(drive[0] & ~0x20);
    if (drive.size() < 3 || letter < 'A' || letter > 'Z' || drive[1] != '=') return Usage();
    std::string& mapped = layout.drives[letter - 'A'];
    if (!mapped.empty()) {
      std::fprintf(stderr, "karvo-board: --drive %c is given twice\n", letter);
      return 2;
    }
    mapped = BoardPath(drive.substr(2));
  }
  args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(first));
  if (args.size() < 2 || args[0].starts_with("-")) return Usage();

  karvo::board::Description description = karvo::board::BlankDescription();
  std::vector<std::string> errors;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string text;
    if (!ReadWholeFile(args[i], &text)) {
      errors.push_back("karvo-board: cannot read " + args[i]);
      continue;
    }
    karvo::board::ReadDescription(args[i], text, &description, &errors);
  }
  const std::string root = BoardPath(args[0]);
  karvo::board::PlaceDirectories(root, &description, &errors, layout);
  if (!errors.empty()) {
    for (const std::string& error : errors) std::fprintf(stderr, "%s\n", error.c_str());
    std::fputs("karvo-board: refused; nothing was written\n", stderr);
    return 1;
  }

  std::error_code made;
  std::filesystem::create_directories(root, made);
  std::string failed = made ? "cannot create " + root + ": " + made.message()
                            : karvo::board::TryWriteBoard(root, description.board, layout);
  if (!failed.empty()) {
    std::fprintf(stderr, "karvo-board: %s\n", failed.c_str());
    return 1;
  }
  return 0;
}
