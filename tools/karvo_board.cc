// karvo-board: writes a host board's four files from text descriptions, so KARVO can be tried
// and tested without a board.
//
//   karvo-board DIRECTORY DESCRIPTION...
//   karvo-board --keys
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/board_description.h"
#include "tools/board_files.h"

namespace {

constexpr char kUsage[] =
    "usage: karvo-board DIRECTORY DESCRIPTION...\n"
    "       karvo-board --keys\n"
    "\n"
    "Writes SFDOORS.DAT into DIRECTORY (created when missing), and SFNODE.DAT, SFSYSTEM.DAT\n"
    "and SFUSERS.DAT into the directories the descriptions give, relative to DIRECTORY; the\n"
    "bulletin directory is created. A description holds one `key = value` a line; `#` starts a\n"
    "comment line. A later description's value replaces an earlier one's, so a board's\n"
    "description can be followed by one caller's. Keys not given are empty texts, 0, an empty\n"
    "user file, and DIRECTORY itself for the directories. --keys lists the keys.\n";

int Keys() {
  for (const karvo::board::KeyHelp& key : karvo::board::Keys())
    std::printf("%-16s %-37s %s\n", key.key.c_str(), key.takes.c_str(), key.fills.c_str());
  return 0;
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--keys") return Keys();
  if (args.size() < 2 || args[0].starts_with("-")) {
    std::fputs(kUsage, stderr);
    return 2;
  }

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
  std::string root = std::filesystem::absolute(args[0]).lexically_normal().string();
  if (root.size() > 1 && root.ends_with('/')) root.pop_back();
  karvo::board::PlaceDirectories(root, &description, &errors);
  if (!errors.empty()) {
    for (const std::string& error : errors) std::fprintf(stderr, "%s\n", error.c_str());
    std::fputs("karvo-board: refused; nothing was written\n", stderr);
    return 1;
  }

  std::error_code made;
  std::filesystem::create_directories(root, made);
  std::string failed = made ? "cannot create " + root + ": " + made.message()
                            : karvo::board::TryWriteBoard(root, description.board);
  if (!failed.empty()) {
    std::fprintf(stderr, "karvo-board: %s\n", failed.c_str());
    return 1;
  }
  return 0;
}
