/*
 * Supplies fuzz targets with input pieces, an empty directory to run in, and plain string versions
 * of the text rules to check results against. Input is consumed front to back through at_, so the
 * order of calls decides what each one gets. Fail aborts the process, which the fuzzer sees as a
 * crash.
 */
#include "tests/fuzz/fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace karvo::fuzz {

std::string Input::Bytes(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += static_cast<char>(Byte());
  return bytes;
}

std::string Input::Text(size_t max) {
  // The length is read before the remainder is measured: with max 8, a byte of 20 asks for 20 % 9
  // = 2 bytes.
  size_t length = (max <= 255 ? Byte() : Word()) % (max + 1);
  size_t left = size_ - at_;
  return Bytes(length < left ? length : left);
}

std::string Input::Rest() {
  std::string rest(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
  at_ = size_;
  return rest;
}

namespace {
[[noreturn]] void Die(const char* what) {
  std::perror(what);
  std::abort();
}
}  // namespace

// All scopes share one directory, emptied on entry rather than on exit, so a scope opened inside
// another deletes the outer one's files.
ScratchScope::ScratchScope() {
  static std::unique_ptr<testing::ScratchDir> scratch;
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) Die("getcwd");
  previous_ = here;
  if (!scratch) {
    // Every input writes a board: keep it in memory when the machine lets us.
    struct stat st;
    if (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0)
      setenv("TMPDIR", "/dev/shm", 1);
    scratch = std::make_unique<testing::ScratchDir>();  // and enters it
    return;
  }
  if (chdir(scratch->path().c_str()) != 0) Die("chdir");
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    // A directory without owner write permission could not be emptied, so rights are added first;
    // failure here is ignored, but remove_all throws.
    std::error_code ignored;
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(entry.path());
  }
}

ScratchScope::~ScratchScope() {
  if (chdir(previous_.c_str()) != 0) Die("chdir back");
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "\n*** invariant broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// Returns exactly `count` lines, empty ones after the end or a 0x1A byte. A lone LF is ordinary
// text, and what exceeds 255 bytes is dropped, not carried into the next line.
std::vector<std::string> TextLines(const std::string& bytes, int count) {
  std::vector<std::string> lines;
  size_t at = 0;
  bool ended = false;
  for (int n = 0; n < count; ++n) {
    std::string line;
    while (!ended && at < bytes.size() && bytes[at] != '\r' && bytes[at] != '\x1A')
      line += bytes[at++];
    if (at == bytes.size() || (at < bytes.size() && bytes[at] == '\x1A')) ended = true;
    if (!ended) {
      ++at;  // the CR
      if (at < bytes.size() && bytes[at] == '\n') ++at;
    }
    lines.push_back(Cut(line, 255));
  }
  return lines;
}

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Cut(const std::string& text, size_t length) {
  return text.substr(0, length);
}

std::string Upper(std::string text) {
  for (char& byte : text)
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 0x20);
  return text;
}

std::string Grouped(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: 1234567 gets one at i = 1 and i = 4,
    // giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

// A length byte at `offset` precedes the text; `offset` must lie inside the record, and a length
// running past its end is cut there.
std::string TextAt(const std::string& record, size_t offset) {
  return Cut(record.substr(offset + 1), static_cast<unsigned char>(record[offset]));
}

bool PutFile(const std::string& path, const std::string& bytes) {
  // The system would end the name at the NUL and write a different file.
  if (path.find('\0') != std::string::npos) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool GetFile(const std::string& path, std::string* bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  *bytes = all.str();
  return static_cast<bool>(in);
}

}  // namespace karvo::fuzz
