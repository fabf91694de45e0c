// The rules every env keeps, written once above the envs (Env::Open, NextEntry, CreateTemp,
// OpenLock, TryLock), over primitives that a scripted env answers: what a system's env gives
// them is all they go by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/file_names.h"
#include "tests/support/test_env.h"

namespace karvo {
namespace {

// The primitives as a test scripts them; the rules are called as Env's own.
class ScriptedEnv : public TestEnv {
 public:
  FoundFile file;  // what OpenFile and FindFile find
  Failure find_failure = kNoFailure;
  bool may_write = true;
  FileFacts lock_file;  // what OpenLockFile finds
  Failure lock_failure = kNoFailure;
  Failure name_failure = kNoFailure;
  FileFacts name;       // what NameFacts finds
  int taken_names = 0;  // how many creates find their name taken
  std::vector<std::string> created;
  std::vector<const FoundFile*> likes;
  std::vector<std::pair<std::string, FileKind>> entries;
  std::vector<int> closed;

  Failure OpenFile(const char*, OpenMode, int* handle, FoundFile* found) override {
    *handle = 7;
    *found = file;
    return kNoFailure;
  }
  Failure FindFile(char*, size_t, FoundFile* found) override {
    *found = file;
    return find_failure;
  }
  bool MayWrite(const FoundFile&) override { return may_write; }
  uint64_t DrawBits() override { return 0; }
  Failure CreateNew(const char* path, const FoundFile* like, int* handle) override {
    created.push_back(path);
    likes.push_back(like);
    *handle = 9;
    return static_cast<int>(created.size()) <= taken_names ? kFileExists : kNoFailure;
  }
  Failure ReadEntry(int, const char** entry, FileKind* kind) override {
    *entry = "";
    if (next_entry_ == entries.size()) return kNoFailure;
    *entry = entries[next_entry_].first.c_str();
    *kind = entries[next_entry_].second;
    ++next_entry_;
    return kNoFailure;
  }
  Failure OpenLockFile(char*, size_t, int* handle, FileFacts* facts) override {
    *handle = 5;
    *facts = lock_file;
    return kNoFailure;
  }
  Failure LockFile(int) override { return lock_failure; }
  Failure NameFacts(const char*, FileFacts* facts) override {
    *facts = name;
    return name_failure;
  }
  Failure Close(int handle) override {
    closed.push_back(handle);
    return kNoFailure;
  }

 private:
  size_t next_entry_ = 0;
};

FileFacts Facts(FileKind kind, int64_t size = 0, uint32_t links = 1) {
  FileFacts facts;
  facts.kind = kind;
  facts.identity = {42, 3};
  facts.size = size;
  facts.links = links;
  return facts;
}

// Only a regular file is opened; anything else is closed again and denied.
TEST(EnvRulesTest, OpenTakesRegularFilesOnly) {
  const struct {
    FileKind kind;
    Failure failure;
  } cases[] = {{FileKind::kRegular, kNoFailure},
               {FileKind::kDirectory, kAccessDenied},
               {FileKind::kSymbolicLink, kAccessDenied},
               {FileKind::kOther, kAccessDenied}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    ScriptedEnv env;
    env.file.facts = Facts(c.kind, 12);
    std::strcpy(env.file.path, "SFDOORS.DAT");
    int handle = -1;
    FoundFile found;
    EXPECT_EQ(env.Env::Open("SFDOORS.DAT", OpenMode::kRead, &handle, &found), c.failure);
    EXPECT_EQ(env.closed, c.failure == kNoFailure ? std::vector<int>{} : std::vector<int>{7});
    if (c.failure == kNoFailure) {
      EXPECT_EQ(found.facts.size, 12);
    }
  }
}

// A directory list gives regular files only, and no name without room for it.
TEST(EnvRulesTest, NextEntryGivesRegularFilesThatFit) {
  ScriptedEnv env;
  env.entries = {{"SUBDIR", FileKind::kDirectory},     {"LINK", FileKind::kSymbolicLink},
                 {"FIFO", FileKind::kOther},           {"A-NAME-TOO-LONG", FileKind::kRegular},
                 {"TWELVE.BYTES", FileKind::kRegular}, {"ALL.BBS", FileKind::kRegular},
                 {"ALL.CLR", FileKind::kRegular}};
  char name[12];
  std::vector<std::string> names;
  for (;;) {
    ASSERT_EQ(env.Env::NextEntry(0, name, sizeof name), kNoFailure);
    if (name[0] == '\0') break;
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ALL.BBS", "ALL.CLR"}));
}

// A replacement's target: none is made anew with its directory's access; a writable regular file
// lends its own; anything else is not replaced, and no file is made.
TEST(EnvRulesTest, TheTargetOfAReplacementIsAWritableRegularFile) {
  const struct {
    const char* what;
    Failure found;
    FileKind kind;
    bool may_write;
    Failure failure;
    bool exists;
  } cases[] = {
      {"missing", kFileNotFound, FileKind::kRegular, true, kNoFailure, false},
      {"a writable file", kNoFailure, FileKind::kRegular, true, kNoFailure, true},
      {"write-protected", kNoFailure, FileKind::kRegular, false, kAccessDenied, false},
      {"a directory", kNoFailure, FileKind::kDirectory, true, kAccessDenied, false},
      {"a device", kNoFailure, FileKind::kOther, true, kAccessDenied, false},
      {"not looked at", kPathNotFound, FileKind::kRegular, true, kPathNotFound, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEnv env;
    env.find_failure = c.found;
    env.file.facts = Facts(c.kind);
    env.may_write = c.may_write;
    char target[64] = "gen/ALL.BBS";
    char temp[64];
    int handle = -1;
    bool exists = !c.exists;
    EXPECT_EQ(
        env.Env::CreateTemp(target, sizeof target, nullptr, temp, sizeof temp, &handle, &exists),
        c.failure);
    EXPECT_EQ(exists, c.exists);
    ASSERT_EQ(env.created.size(), c.failure == kNoFailure ? 1u : 0u);
    if (c.failure != kNoFailure) continue;
    EXPECT_EQ(env.likes[0] != nullptr, c.exists) << "the access of the file replaced, or none";
    size_t base = 0;
    Leftover kind = Leftover::kBackup;
    ASSERT_TRUE(ParseLeftoverName(temp, &base, &kind)) << temp;
    EXPECT_EQ(std::string(temp, base), "gen/ALL.BBS");
    EXPECT_EQ(kind, Leftover::kTemporary);
  }
}

// A temporary name already taken is drawn again, each draw a new name, until the draws run out.
TEST(EnvRulesTest, ATakenTemporaryNameIsDrawnAgain) {
  for (int taken : {1, 99, 100}) {
    SCOPED_TRACE(taken);
    ScriptedEnv env;
    env.find_failure = kFileNotFound;
    env.taken_names = taken;
    char target[64] = "ALL.CLR";
    char temp[64];
    int handle = -1;
    bool exists = true;
    const Failure failure =
        env.Env::CreateTemp(target, sizeof target, nullptr, temp, sizeof temp, &handle, &exists);
    EXPECT_EQ(failure, taken < 100 ? kNoFailure : kAccessDenied);
    EXPECT_EQ(env.created.size(), taken < 100 ? static_cast<size_t>(taken) + 1 : 100u);
    for (size_t i = 1; i < env.created.size(); ++i)
      EXPECT_NE(env.created[i], env.created[i - 1]) << "the same name drawn twice in a row";
    EXPECT_EQ(temp[0] != '\0', failure == kNoFailure);
  }
  // No room for the name: nothing is made.
  ScriptedEnv env;
  env.find_failure = kFileNotFound;
  char target[64] = "ALL.CLR";
  char temp[10];
  int handle = -1;
  bool exists = true;
  EXPECT_EQ(
      env.Env::CreateTemp(target, sizeof target, nullptr, temp, sizeof temp, &handle, &exists),
      kPathNotFound);
  EXPECT_TRUE(env.created.empty());
}

// A lock file is a regular file of one name that holds a mark at most; anything else is closed
// again and is no lock file.
TEST(EnvRulesTest, WhatIsALockFile) {
  const struct {
    const char* what;
    FileFacts facts;
    Failure failure;
  } cases[] = {
      {"empty", Facts(FileKind::kRegular, 0), kNoFailure},
      {"marked", Facts(FileKind::kRegular, kLockMarkSize), kNoFailure},
      {"longer than a mark", Facts(FileKind::kRegular, kLockMarkSize + 1), kAccessDenied},
      {"a second name", Facts(FileKind::kRegular, 0, 2), kAccessDenied},
      {"a symbolic link", Facts(FileKind::kSymbolicLink), kAccessDenied},
      {"a directory", Facts(FileKind::kDirectory), kAccessDenied},
      {"a device", Facts(FileKind::kOther), kAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEnv env;
    env.lock_file = c.facts;
    char path[64] = "KARVO.LCK";
    int handle = -1;
    FileIdentity identity;
    EXPECT_EQ(env.Env::OpenLock(path, sizeof path, &handle, &identity), c.failure);
    EXPECT_EQ(env.closed, c.failure == kNoFailure ? std::vector<int>{} : std::vector<int>{5});
    if (c.failure == kNoFailure) {
      EXPECT_EQ(identity, (FileIdentity{42, 3}));
    }
  }
}

// Once locked, the name must still give the file locked, and its size is the mark.
TEST(EnvRulesTest, ALockTakenStillNamesItsFileAndTellsTheMark) {
  const FileIdentity locked{42, 3};
  const struct {
    const char* what;
    Failure lock;
    Failure name_failure;
    FileIdentity named;
    int64_t size;
    Failure failure;
    bool marked;
  } cases[] = {
      {"the same file", kNoFailure, kNoFailure, locked, 0, kNoFailure, false},
      {"the same file, marked", kNoFailure, kNoFailure, locked, 1, kNoFailure, true},
      {"another inode", kNoFailure, kNoFailure, {43, 3}, 1, kLockFileReplaced, false},
      {"another device", kNoFailure, kNoFailure, {42, 4}, 0, kLockFileReplaced, false},
      {"no name", kNoFailure, kFileNotFound, locked, 0, kLockFileReplaced, false},
      {"a name not looked at", kNoFailure, kPathNotFound, locked, 0, kPathNotFound, false},
      {"held elsewhere", kLockViolation, kNoFailure, locked, 1, kLockViolation, false},
      {"no locks", kNoLocks, kNoFailure, locked, 1, kNoLocks, false},
      {"a spoiled handle", kLockHandleSpoiled, kNoFailure, locked, 1, kLockHandleSpoiled, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEnv env;
    env.lock_failure = c.lock;
    env.name_failure = c.name_failure;
    env.name = Facts(FileKind::kRegular, c.size);
    env.name.identity = c.named;
    bool marked = !c.marked;
    EXPECT_EQ(env.Env::TryLock(5, "KARVO.LCK", locked, &marked), c.failure);
    EXPECT_EQ(marked, c.marked);
  }
}

}  // namespace
}  // namespace karvo
