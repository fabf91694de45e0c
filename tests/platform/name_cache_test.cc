// A run's name lookups: each directory read once, kept true through the run's own changes, and
// looked up on its own when it does not fit.
#include "platform/posix/name_cache.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/env.h"
#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

using testing::ScratchDir;
using testing::WriteFileBytes;

// `path` with its names as the disk has them, or the failure.
std::string Resolved(NameCache* cache, const std::string& path, size_t fixed = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
  int failure = ResolveNames(cache, buffer, sizeof buffer, fixed, true);
  return failure == kNoFailure ? std::string(buffer) : "failure " + std::to_string(failure);
}

class NameCacheTest : public ::testing::Test {
 protected:
  ~NameCacheTest() override { CloseNameCache(&cache_); }
  ScratchDir dir_;
  NameCache cache_ = {};
};

TEST_F(NameCacheTest, NamesComeFromTheDiskInAnyCase) {
  mkdir("sf", 0755);
  mkdir("sf/data", 0755);
  WriteFileBytes("sf/data/sfsystem.dat", "");
  WriteFileBytes("sf/data/KARVO.DAT", "");
  WriteFileBytes("sf/data/karvo.dat", "");  // two in other cases: the first in byte order
  EXPECT_EQ(Resolved(&cache_, "SF/DATA/SFSYSTEM.DAT"), "sf/data/sfsystem.dat");
  EXPECT_EQ(Resolved(&cache_, "sf/data/Karvo.Dat"), "sf/data/KARVO.DAT");
  EXPECT_EQ(Resolved(&cache_, "SF/DATA/SFUSERS.DAT"), "failure 2");
  EXPECT_EQ(Resolved(&cache_, "SF/GEN/ALL.BBS"), "failure 3");
  // The fixed part is never looked up: "SF" stays even where "sf" exists.
  EXPECT_EQ(Resolved(&cache_, "SF/DATA/SFSYSTEM.DAT", 2), "failure 3");
}

// What the run makes, renames and removes in a directory it has read is seen at once; nothing
// else it does is.
TEST_F(NameCacheTest, TheRunsOwnChangesKeepTheListingTrue) {
  mkdir("gen", 0755);
  WriteFileBytes("gen/all.bbs", "");
  char other[256];
  ASSERT_TRUE(FindOtherCase(&cache_, "gen/ALL.BBS", other, sizeof other));
  EXPECT_STREQ(other, "gen/all.bbs");
  bool present = true;
  ASSERT_TRUE(ListedName(&cache_, "gen/ALL.CLR", other, sizeof other, &present));
  EXPECT_FALSE(present);
  NoteAdded(&cache_, "gen/ALL.CLR");
  ASSERT_TRUE(ListedName(&cache_, "gen/all.clr", other, sizeof other, &present));
  EXPECT_TRUE(present);
  EXPECT_STREQ(other, "gen/ALL.CLR");
  NoteRemoved(&cache_, "gen/all.bbs");
  ASSERT_TRUE(ListedName(&cache_, "gen/ALL.BBS", other, sizeof other, &present));
  EXPECT_FALSE(present);
  // A directory never read knows nothing.
  EXPECT_FALSE(ListedName(&cache_, "data/KARVO.DAT", other, sizeof other, &present));
}

// Among names that differ only in case, the one asked for is itself, also where another sorts
// before it; only a name that is not there takes the first in byte order.
TEST_F(NameCacheTest, TheExactNameWinsOverAnotherCaseThatSortsFirst) {
  mkdir("gen", 0755);
  WriteFileBytes("gen/ALL.BBS", "");
  WriteFileBytes("gen/all.bbs", "");
  // Both directories are read: "." for "GEN", "gen" for the name missing there.
  ASSERT_EQ(Resolved(&cache_, "GEN/ALL.CLR"), "failure 2");
  const struct {
    const char* asked;
    const char* found;
  } cases[] = {
      {"gen/all.bbs", "gen/all.bbs"},
      {"gen/ALL.BBS", "gen/ALL.BBS"},
      {"gen/All.Bbs", "gen/ALL.BBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(Resolved(&cache_, c.asked), c.found);
    char actual[256];
    bool present = false;
    ASSERT_TRUE(ListedName(&cache_, c.asked, actual, sizeof actual, &present));
    EXPECT_TRUE(present);
    EXPECT_STREQ(actual, c.found);
  }
}

// A name the run adds when the store of names is full cannot be noted: the directory's listing
// is dropped rather than left to deny the name, and the names there are found all the same.
TEST_F(NameCacheTest, ANameAddedWhenTheStoreIsFullIsStillFound) {
  mkdir("gen", 0755);
  WriteFileBytes("gen/all.bbs", "");
  char other[256];
  ASSERT_TRUE(FindOtherCase(&cache_, "gen/ALL.BBS", other, sizeof other));
  // Another directory whose names fill the store to less than a record of "ALL.CLR": each
  // record is 3 bytes and the name.
  constexpr size_t kRecord = 3;
  const size_t gen_used = kRecord + std::strlen("all.bbs");
  const size_t added = kRecord + std::strlen("ALL.CLR");
  size_t left = NameCache::kNameBytes - gen_used;
  mkdir("fill", 0755);
  for (int i = 0; left >= added; ++i) {
    std::string name = "f" + std::to_string(i);
    name.resize(std::min<size_t>(253, left - kRecord), 'x');
    WriteFileBytes("fill/" + name, "");
    left -= kRecord + name.size();
  }
  bool present = false;
  ASSERT_FALSE(FindOtherCase(&cache_, "fill/NONE", other, sizeof other));
  ASSERT_TRUE(ListedName(&cache_, "fill/NONE", other, sizeof other, &present)) << "fill is kept";
  ASSERT_GT(cache_.used + added, NameCache::kNameBytes);

  // The run makes ALL.CLR in gen.
  WriteFileBytes("gen/ALL.CLR", "");
  NoteAdded(&cache_, "gen/ALL.CLR");
  const struct {
    const char* asked;
    const char* found;
  } cases[] = {
      {"gen/all.clr", "gen/ALL.CLR"},
      {"gen/ALL.BBS", "gen/all.bbs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const bool listed = ListedName(&cache_, c.asked, other, sizeof other, &present);
    EXPECT_TRUE(!listed || present) << "a listing that denies a name the directory holds";
    ASSERT_TRUE(FindOtherCase(&cache_, c.asked, other, sizeof other));
    EXPECT_STREQ(other, c.found);
  }
}

// The store keeps a directory whose names fill it to the last byte, and none with a byte more:
// that one is looked up on its own, leaves the store as it was, and lends no name to the next
// directory read.
TEST_F(NameCacheTest, TheStoreKeepsWhatFillsItAndNoByteMore) {
  constexpr size_t kRecord = 3;  // a name's record: the directory, present, the length
  constexpr size_t kLongest = 253;
  constexpr size_t kNames = NameCache::kNameBytes / (kRecord + kLongest);
  static_assert(kNames * (kRecord + kLongest) == NameCache::kNameBytes);
  for (bool over : {false, true}) {
    SCOPED_TRACE(over ? "a byte more" : "full to the byte");
    CloseNameCache(&cache_);
    ScratchDir dir;
    mkdir("big", 0755);
    for (size_t i = 0; i < kNames; ++i) {
      std::string name = "n" + std::to_string(i);
      name.resize(kLongest + (over && i == 0 ? 1 : 0), 'x');
      WriteFileBytes("big/" + name, "");
    }
    mkdir("next", 0755);
    WriteFileBytes("next/all.bbs", "");
    char other[300];
    bool present = false;
    ASSERT_TRUE(FindOtherCase(&cache_, "big/N1XXX", other, sizeof other) == false);
    EXPECT_EQ(ListedName(&cache_, "big/N1", other, sizeof other, &present), !over);
    EXPECT_EQ(cache_.used, over ? 0u : NameCache::kNameBytes);
    std::string upper = "big/N0";
    upper.resize(4 + kLongest + (over ? 1 : 0), 'X');
    std::string lower = "big/n0";
    lower.resize(4 + kLongest + (over ? 1 : 0), 'x');
    ASSERT_TRUE(FindOtherCase(&cache_, upper.c_str(), other, sizeof other));
    EXPECT_EQ(other, lower);
    if (!over) continue;
    // The next directory is kept, with its own names only.
    ASSERT_TRUE(FindOtherCase(&cache_, "next/ALL.BBS", other, sizeof other));
    EXPECT_STREQ(other, "next/all.bbs");
    EXPECT_TRUE(ListedName(&cache_, "next/ALL.BBS", other, sizeof other, &present));
    EXPECT_FALSE(
        ListedName(&cache_, lower.replace(0, 3, "next").c_str(), other, sizeof other, &present) &&
        present)
        << "a name of the directory that did not fit";
  }
}

// More directories than the cache holds, and one with more names than it can keep, are still
// looked up, each on its own.
TEST_F(NameCacheTest, WhatDoesNotFitIsLookedUpAllTheSame) {
  std::string deep = ".";
  for (int i = 0; i < NameCache::kDirectories + 4; ++i) {
    deep += "/d" + std::to_string(i);
    mkdir(deep.c_str(), 0755);
  }
  WriteFileBytes(deep + "/all.bbs", "");
  std::string asked = deep;
  for (char& c : asked)
    if (c == 'd') c = 'D';
  asked.replace(0, 1, ".");
  std::string want = deep + "/all.bbs";
  EXPECT_EQ(Resolved(&cache_, asked + "/ALL.BBS"), want);
  // Looked up on its own, a missing name is a missing file at the end and a missing directory
  // on the way, as in a listing kept.
  EXPECT_EQ(Resolved(&cache_, asked + "/ALL.CLR"), "failure 2");
  EXPECT_EQ(Resolved(&cache_, asked + "/GEN/ALL.BBS"), "failure 3");

  CloseNameCache(&cache_);
  mkdir("big", 0755);
  for (int i = 0; i < 6000; ++i) WriteFileBytes("big/message-" + std::to_string(i) + ".txt", "");
  WriteFileBytes("big/sfsystem.dat", "");
  EXPECT_EQ(Resolved(&cache_, "big/SFSYSTEM.DAT"), "big/sfsystem.dat");
  char other[256];
  ASSERT_TRUE(FindOtherCase(&cache_, "big/SFSYSTEM.DAT", other, sizeof other));
  EXPECT_STREQ(other, "big/sfsystem.dat");
}

// A directory the system will not open for want of a descriptor gives "too many open files",
// whether the cache would have kept it or it is looked up on its own (the cache is full).
TEST_F(NameCacheTest, NoDescriptorLeftIsTooManyOpenFiles) {
  for (int i = 0; i < NameCache::kDirectories; ++i) mkdir(("d" + std::to_string(i)).c_str(), 0755);
  mkdir("gen", 0755);
  WriteFileBytes("gen/all.bbs", "");
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "the cache is full" : "the cache has room");
    CloseNameCache(&cache_);
    for (int i = 0; full && i < NameCache::kDirectories; ++i)
      ASSERT_EQ(Resolved(&cache_, "d" + std::to_string(i) + "/NONE"), "failure 2");
    pid_t child = fork();
    if (child == 0) {
      // The lowest free descriptor is the first one the new limit forbids: every one below it
      // is taken.
      const int free_fd = dup(0);
      close(free_fd);
      struct rlimit limit;
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(free_fd);
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(99);
      char path[] = "GEN/ALL.BBS";
      _exit(ResolveNames(&cache_, path, sizeof path, 0, true));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kTooManyOpenFiles);
  }
}

}  // namespace
}  // namespace karvo
