// A run's name lookups: each directory read once, kept true through the run's own changes, and
// looked up on its own when it does not fit.
#include "platform/name_cache.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
