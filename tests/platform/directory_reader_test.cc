// The one reader of a directory's names of the POSIX code.
#include "platform/posix/directory_reader.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;

// Every name the reader gives for `path`, with how often it came and whether it is a regular
// file; `*failure` is the errno of a failed read, or 0.
std::map<std::string, std::pair<int, bool>> Listed(const char* path, int* failure) {
  std::map<std::string, std::pair<int, bool>> names;
  DirectoryReader reader;
  *failure = OpenDirectoryReader(path, &reader);
  if (*failure != 0) return names;
  const char* name = nullptr;
  EntryKind kind;
  int next;
  while ((next = NextDirectoryName(&reader, &name, &kind)) > 0) {
    auto& [count, regular] = names[name];
    ++count;
    regular = IsRegularEntry(reader, name, kind);
  }
  if (next < 0) *failure = errno;
  CloseDirectoryReader(&reader);
  return names;
}

// More names than one read of the directory holds, names that begin with dots, and entries that
// are no regular file: each name once, "." and ".." never, and each kind told right.
TEST(DirectoryReaderTest, EveryNameOnceAcrossReadsWithItsKind) {
  ScratchDir dir;
  mkdir("d", 0755);
  constexpr int kMany = 3000;  // some 100 KiB of entries: several reads of a block
  for (int i = 0; i < kMany; ++i) WriteFileBytes("d/message-" + std::to_string(i) + ".txt", "");
  for (const char* name : {".hidden", "..x", "..."}) WriteFileBytes(std::string("d/") + name, "");
  mkdir("d/sub", 0755);
  ASSERT_EQ(symlink("message-1.txt", "d/link"), 0);
  ASSERT_EQ(mkfifo("d/fifo", 0644), 0);

  int failure = -1;
  const auto names = Listed("d", &failure);
  EXPECT_EQ(failure, 0);
  EXPECT_EQ(names.size(), static_cast<size_t>(kMany + 6));
  for (const auto& [name, seen] : names) EXPECT_EQ(seen.first, 1) << name;
  EXPECT_EQ(names.count("."), 0u);
  EXPECT_EQ(names.count(".."), 0u);
  for (const char* name : {".hidden", "..x", "...", "message-0.txt", "message-2999.txt"}) {
    ASSERT_EQ(names.count(name), 1u) << name;
    EXPECT_TRUE(names.at(name).second) << name;
  }
  for (const char* name : {"sub", "link", "fifo"}) {
    ASSERT_EQ(names.count(name), 1u) << name;
    EXPECT_FALSE(names.at(name).second) << name;
  }
}

// The current directory by "" and ".", a file and a missing name refused as the open gives them,
// and a kept descriptor that still reads the directory.
TEST(DirectoryReaderTest, OpenFailuresAndTheKeptDescriptor) {
  ScratchDir dir;
  WriteFileBytes("SFNODE.DAT", "");
  for (const char* here : {"", "."}) {
    int failure = -1;
    const auto names = Listed(here, &failure);
    EXPECT_EQ(failure, 0) << '"' << here << '"';
    EXPECT_EQ(names.size(), 1u) << '"' << here << '"';
    EXPECT_EQ(names.count("SFNODE.DAT"), 1u) << '"' << here << '"';
  }
  DirectoryReader reader;
  EXPECT_EQ(OpenDirectoryReader("SFNODE.DAT", &reader), ENOTDIR);
  EXPECT_EQ(OpenDirectoryReader("missing", &reader), ENOENT);

  ASSERT_EQ(OpenDirectoryReader(".", &reader), 0);
  const int kept = CloseDirectoryReader(&reader, /*keep_open=*/true);
#if defined(__linux__)
  ASSERT_GE(kept, 0);
  struct stat st;
  EXPECT_EQ(fstatat(kept, "SFNODE.DAT", &st, 0), 0);
  EXPECT_EQ(close(kept), 0);
#else
  EXPECT_EQ(kept, -1);
#endif
  EXPECT_EQ(reader.fd, -1);
}

}  // namespace
}  // namespace karvo
