#include "tests/support/scratch_dir.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace karvo::testing {

namespace {
[[noreturn]] void Die(const std::string& what) {
  std::perror(what.c_str());
  std::abort();
}
}  // namespace

#ifdef _WIN32
// Windows has no mkdtemp: a new name in the temporary directory, made with CreateDirectory, which
// fails for a name that is taken. The path has no drive and '/' separators, so that neither the
// board maker nor KARVO takes it for a DOS path, and both use it as it stands, as on Linux:
// TMPDIR's, when set (under Wine, a Linux directory such as /tmp), or Windows' own temporary
// directory on the current drive, which it then is.
ScratchDir::ScratchDir() {
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) Die("getcwd");
  previous_ = here;
  const char* tmpdir = std::getenv("TMPDIR");
  std::string base;
  if (tmpdir != nullptr && *tmpdir != '\0') {
    base = tmpdir;
  } else {
    char temp[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    if (length == 0 || length > MAX_PATH) Die("GetTempPath");
    base.assign(temp, length);
    if (base.size() >= 2 && base[1] == ':') {
      if (chdir(base.substr(0, 2).c_str()) != 0) Die("chdir");
      base.erase(0, 2);
    }
  }
  std::replace(base.begin(), base.end(), '\\', '/');
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  static unsigned sequence = 0;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 1000) Die("CreateDirectory");
    const unsigned long long bits =
        GetTickCount64() * 0x9E3779B97F4A7C15ull ^ GetCurrentProcessId() * 31ull ^ ++sequence;
    path_ = base + "/karvo-test-" + std::to_string(bits % 1000000007ull);
    if (CreateDirectoryA(path_.c_str(), nullptr)) break;
  }
  if (chdir(path_.c_str()) != 0) Die("chdir");
}
#else
ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/karvo-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Die("mkdtemp");
  path_ = pattern;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) Die("getcwd");
  previous_ = here;
  if (chdir(path_.c_str()) != 0) Die("chdir");
}
#endif

ScratchDir::~ScratchDir() {
  if (chdir(previous_.c_str()) != 0) Die("chdir back");
  std::error_code ignored;
  // Tests may leave write-protected files and directories behind.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("open " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) Die("create " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Die("write " + path);
}

bool FileExists(const std::string& path) {
#ifdef _WIN32
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
#endif
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace karvo::testing
