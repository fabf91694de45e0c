// DOS paths through drive mappings, and names looked up ignoring case in real directories.
#include "platform/dos_path.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/name_case.h"
#include "platform/posix/name_cache.h"
#include "platform/posix/posix_env.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/test_env.h"

namespace karvo {
namespace {

// The run's lookup of a path's names in any case, with a new cache, as a run's first lookup is.
int ResolveWithNewCache(char* path, size_t capacity, size_t fixed_length, bool directories) {
  auto cache = std::make_unique<NameCache>();
  const int failure = ResolveNames(cache.get(), path, capacity, fixed_length, directories);
  CloseNameCache(cache.get());
  return failure;
}

using testing::ReadFileBytes;
using testing::WriteFileBytes;

DriveMap Drives(const std::map<char, const char*>& mappings) {
  DriveMap map = {};
  for (const auto& [letter, directory] : mappings) map.drive[letter - 'A'] = directory;
  return map;
}

std::string Repeated(std::string_view text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

struct Translated {
  int failure;
  std::string path;
  size_t fixed;
};

Translated Translate(std::string_view dos_path, const DriveMap& drives, std::string_view cwd,
                     size_t capacity = 300) {
  std::vector<char> out(capacity, '?');
  size_t fixed = 99;
  int failure = TranslateDosPath(dos_path, drives, cwd, out.data(), capacity, &fixed);
  return {failure, out.data(), fixed};
}

TEST(DosPathTest, DosFormIsADriveOrABackslashWithoutSlash) {
  struct Case {
    const char* prefix;
    bool dos;
  };
  const Case cases[] = {
      {"C:\\SF\\", true}, {"c:", true},         {"C:/srv/bbs/", true}, {"\\SF\\", true},
      {"DATA\\", true},   {"1:\\", true},       {"/srv/bbs/", false},  {"h/", false},
      {"", false},        {"SF\\DATA/", false}, {"1:", false},         {"C", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsDosForm(c.prefix), c.dos) << c.prefix;
}

TEST(DosPathTest, TranslationsThroughTheMappings) {
  // D lies inside C; E is given with a trailing '/'.
  const DriveMap drives = Drives({{'C', "/srv/bbs/c"}, {'D', "/srv/bbs/c/d"}, {'E', "/srv/e/"}});
  const std::string board = "/srv/bbs/c/SF/";
  const std::string deep = Repeated("/a", 150);  // a current directory of 310 bytes on C
  struct Case {
    std::string dos_path;
    std::string cwd;
    int failure;
    std::string path;
    size_t fixed;
  };
  const std::vector<Case> cases = {
      // The DOS join of prefix and name comes first: no separator is added.
      {std::string("C:\\SF\\DATA") + "SFSYSTEM.DAT", "/", 0, board + "DATASFSYSTEM.DAT", 10},
      {"C:\\SF\\DATA\\SFSYSTEM.DAT", "/", 0, board + "DATA/SFSYSTEM.DAT", 10},
      // Either case of the letter; the components keep their own case.
      {"c:\\sf\\Data\\x", "/", 0, "/srv/bbs/c/sf/Data/x", 10},
      {"e:\\X", "/", 0, "/srv/e/X", 6},
      // "." and "..", never above the drive's root.
      {"C:\\SF\\.\\DATA\\..\\X", "/", 0, board + "X", 10},
      {"C:\\..\\..\\X", "/", 0, "/srv/bbs/c/X", 10},
      {"C:\\SF\\..\\..\\..\\etc\\passwd", "/", 0, "/srv/bbs/c/etc/passwd", 10},
      {"C:\\SF\\..", "/", 0, "/srv/bbs/c", 10},
      // Without a root: from the drive's root.
      {"C:SF\\X", "/srv/bbs/c/d", 0, board + "X", 10},
      {"C:..\\X", "/", 0, "/srv/bbs/c/X", 10},
      {"C:", "/", 0, "/srv/bbs/c", 10},
      // Empty components, '/' as a separator, a separator at the end.
      {"C:\\SF\\\\X", "/", 0, board + "X", 10},
      {"C:/SF/X", "/", 0, board + "X", 10},
      {"C:\\SF\\", "/", 0, board, 10},
      {"C:\\", "/", 0, "/srv/bbs/c/", 10},
      // Trailing dots and blanks, "..." and ':' are bytes of a name.
      {"C:\\SF.\\X \\...\\A:B", "/", 0, "/srv/bbs/c/SF./X /.../A:B", 10},
      // A root without a drive: the longest mapping that holds the current directory.
      {"\\SF\\X", "/srv/bbs/c/d/work", 0, "/srv/bbs/c/d/SF/X", 12},
      {"\\SF\\X", "/srv/bbs/c/d", 0, "/srv/bbs/c/d/SF/X", 12},
      {"\\SF\\X", "/srv/bbs/c/dd", 0, board + "X", 10},
      {"\\SF\\X", "/srv/bbs/c/", 0, board + "X", 10},
      {"\\..\\X", "/srv/bbs/c/d/work", 0, "/srv/bbs/c/d/X", 12},
      {"\\\\server\\share", "/srv/e", 0, "/srv/e/server/share", 6},
      {"\\SF\\X", "/srv/bbs/cd", 3, "", 0},  // a longer name is not inside
      {"\\SF\\X", "/home/sysop", 3, "", 0},
      {"\\SF\\X", "", 3, "", 0},
      {"\\SF\\X", "srv/bbs/c", 3, "", 0},  // only an absolute directory
      // Neither, with the current directory under a mapping: from its place on that drive, with
      // ".." over the whole, never above the drive's root.
      {"DATA\\X", "/srv/bbs/c", 0, "/srv/bbs/c/DATA/X", 10},
      {"..\\X", "/srv/bbs/c", 0, "/srv/bbs/c/X", 10},
      {"..\\DATA\\SFSYSTEM.DAT", "/srv/bbs/c/SF/DOOR", 0, board + "DATA/SFSYSTEM.DAT", 10},
      {"..\\..\\..\\..\\X", "/srv/bbs/c/SF/DOOR", 0, "/srv/bbs/c/X", 10},
      {"DATA\\", "/srv/bbs/c/SF/DOOR", 0, board + "DOOR/DATA/", 10},
      {"DATA\\..\\..\\X", "/srv/bbs/c/SF/DOOR", 0, board + "X", 10},
      {"..\\x", "/srv/bbs/c/Sf/Door", 0, "/srv/bbs/c/Sf/x", 10},
      // With nothing left, the current directory itself.
      {".\\", "/srv/bbs/c/SF/DOOR", 0, board + "DOOR/", 10},
      {"", "/srv/bbs/c/SF/DOOR", 0, board + "DOOR", 10},
      {"DATA\\..", "/srv/bbs/c", 0, "/srv/bbs/c", 10},
      // The longest mapping that holds it, D inside C, and never above D's root.
      {"..\\..\\X", "/srv/bbs/c/d/work", 0, "/srv/bbs/c/d/X", 12},
      {"..\\X", "/srv/bbs/c/d", 0, "/srv/bbs/c/d/X", 12},
      {"..\\X", "/srv/bbs/c/dd/work", 0, "/srv/bbs/c/dd/X", 10},  // not below D
      // A trailing '/' on the mapping (E) or on the current directory.
      {"..\\..\\X", "/srv/e/work", 0, "/srv/e/X", 6},
      {"X", "/srv/e", 0, "/srv/e/X", 6},
      {"..\\X", "/srv/bbs/c/SF/DOOR/", 0, board + "X", 10},
      // The current directory's own "." and ".." and empty components are resolved as well, and
      // its other bytes are a Linux name's ('\\' among them).
      {"X", "/srv/bbs/c/SF/./DOOR//..", 0, board + "X", 10},
      {"X", "/srv/bbs/c/../../etc", 0, "/srv/bbs/c/etc/X", 10},
      {"..\\X", "/srv/bbs/c/SF/A\\B/C", 0, board + "A\\B/X", 10},
      // Neither, with the current directory under no mapping: relative to it, never above it.
      {"..\\X", "/home/sysop", 0, "X", 0},
      {"..\\X", "/srv/bbs/cc/X", 0, "X", 0},  // a longer name is not inside
      {"..\\X", "/srv/bbs/cd", 0, "X", 0},
      {"DATA\\X", "", 0, "DATA/X", 0},
      {"DATA\\X", "srv/bbs/c", 0, "DATA/X", 0},  // only an absolute directory
      {"DATA\\", "/", 0, "DATA/", 0},
      {"..\\DATA\\X", "/", 0, "DATA/X", 0},
      {"DATA\\..\\..\\X", "/", 0, "X", 0},
      {".\\", "/", 0, ".", 0},
      {"1:\\X", "/", 0, "1:/X", 0},
      // Names that name nothing.
      {"Z:\\X", "/", 3, "", 0},
      {"z:X", "/", 3, "", 0},
      {std::string("C:\\A\0B", 6), "/", 3, "", 0},
      {"C:\\" + std::string(244, 'A'), "/", 0, "/srv/bbs/c/" + std::string(244, 'A'), 10},
      {"C:\\" + std::string(245, 'A'), "/", 3, "", 0},              // a result of 256 bytes
      {"C:\\" + std::string(250, 'A') + "\\..\\X", "/", 3, "", 0},  // given in 258 bytes
      // The current directory's components count in the result's 255 bytes, but only those left.
      {"X", "/srv/bbs/c/" + std::string(242, 'A'), 0, "/srv/bbs/c/" + std::string(242, 'A') + "/X",
       10},
      {"XY", "/srv/bbs/c/" + std::string(242, 'A'), 3, "", 0},
      {"..\\XY", "/srv/bbs/c/" + std::string(242, 'A'), 0, "/srv/bbs/c/XY", 10},
      {"X", "/srv/bbs/c" + deep, 3, "", 0},
      {Repeated("..\\", 84) + "X", "/srv/bbs/c" + deep, 0, "/srv/bbs/c" + Repeated("/a", 66) + "/X",
       10},
  };
  for (const Case& c : cases) {
    Translated got = Translate(c.dos_path, drives, c.cwd);
    EXPECT_EQ(got.failure, c.failure) << c.dos_path << " in " << c.cwd;
    EXPECT_EQ(got.path, c.path) << c.dos_path << " in " << c.cwd;
    EXPECT_EQ(got.fixed, c.fixed) << c.dos_path << " in " << c.cwd;
  }
}

TEST(DosPathTest, ADriveMappedToTheRootAndTheRoomGiven) {
  const DriveMap drives = Drives({{'C', "/srv/bbs/c"}, {'R', "///"}});
  EXPECT_EQ(Translate("R:\\etc\\X", drives, "/").path, "/etc/X");
  EXPECT_EQ(Translate("R:\\etc\\X", drives, "/").fixed, 1u);
  EXPECT_EQ(Translate("R:", drives, "/").path, "/");
  EXPECT_EQ(Translate("R:..\\..", drives, "/").path, "/");
  EXPECT_EQ(Translate("\\X", drives, "/home").path, "/X");
  EXPECT_EQ(Translate("\\X", drives, "/srv/bbs/c/SF").path, "/srv/bbs/c/X");
  // The whole file system as a drive holds every current directory; C, the longer, holds its own.
  const Translated up = Translate("..\\X", drives, "/home/a/b");
  EXPECT_EQ(up.path, "/home/a/X");
  EXPECT_EQ(up.fixed, 1u);
  EXPECT_EQ(Translate("..\\..\\..\\..\\X", drives, "/home/a/b").path, "/X");
  EXPECT_EQ(Translate(".\\", drives, "/").path, "/");
  EXPECT_EQ(Translate("..\\..\\X", drives, "/srv/bbs/c/SF/DOOR").path, "/srv/bbs/c/X");
  EXPECT_EQ(Translate("..\\..\\X", drives, "/srv/bbs/c/SF/DOOR").fixed, 10u);
  // "/srv/bbs/c/X" is 12 bytes: it needs 13 with the NUL.
  EXPECT_EQ(Translate("C:\\X", drives, "/", 13).failure, 0);
  Translated short_room = Translate("C:\\X", drives, "/", 12);
  EXPECT_EQ(short_room.failure, 3);
  EXPECT_EQ(short_room.path, "");
  size_t fixed = 7;
  EXPECT_EQ(TranslateDosPath("C:\\X", drives, "/", nullptr, 0, &fixed), 3);
  EXPECT_EQ(fixed, 0u);
}

TEST(DosPathTest, DriveMapComesFromTheVariables) {
  TestEnv env;
  env.variables = {
      {"KARVO_DRIVE_C", "/srv/bbs/c"}, {"KARVO_DRIVE_Z", "/z"}, {"KARVO_DRIVE_c", "x"}};
  DriveMap drives;
  ReadDriveMap([&](char letter) { return env.DosDrive(letter); }, &drives);
  for (int i = 0; i < 26; ++i) {
    const char* expected = i == 2 ? "/srv/bbs/c" : i == 25 ? "/z" : nullptr;
    EXPECT_STREQ(drives.drive[i], expected) << static_cast<char>('A' + i);
  }
}

TEST(DosPathTest, EnvGivesVariablesAndTheCurrentDirectory) {
  testing::ScratchDir dir;
  ASSERT_EQ(setenv("KARVO_DRIVE_Q", "/from/the/shell", 1), 0);
  PosixEnv posix(0, nullptr, false);
  EXPECT_STREQ(posix.Variable("KARVO_DRIVE_Q"), "/from/the/shell");
  EXPECT_STREQ(posix.DosDrive('Q'), "/from/the/shell");
  EXPECT_EQ(posix.DosDrive('R'), nullptr);
  char cwd[4096];
  ASSERT_EQ(posix.CurrentDirectory(cwd, sizeof cwd), 0);
  struct stat here, told;
  ASSERT_EQ(stat(".", &here), 0);
  ASSERT_EQ(stat(cwd, &told), 0);
  EXPECT_EQ(cwd[0], '/');
  EXPECT_TRUE(here.st_ino == told.st_ino && here.st_dev == told.st_dev) << cwd;
  const std::string current = cwd;
  EXPECT_EQ(posix.CurrentDirectory(cwd, current.size()), 3) << "no room for the NUL";

  // A test's env sees only the variables the test sets.
  TestEnv env;
  EXPECT_EQ(env.Variable("KARVO_DRIVE_Q"), nullptr);
  unsetenv("KARVO_DRIVE_Q");
  char real[4096];
  ASSERT_EQ(env.CurrentDirectory(real, sizeof real), 0);
  EXPECT_EQ(real, current);
  env.current_directory = "/srv/bbs/c/SF";
  ASSERT_EQ(env.CurrentDirectory(real, sizeof real), 0);
  EXPECT_STREQ(real, "/srv/bbs/c/SF");
  EXPECT_EQ(env.CurrentDirectory(real, 13), 3);
}

// --- Names in any case -----------------------------------------------------------------------

std::string Found(const char* directory, const char* name, int* failure) {
  char found[256] = "untouched";
  *failure = FindNameIgnoringCase(directory, name, found, sizeof found);
  return found;
}

TEST(NameCaseTest, ExactNameElseTheFirstEqualIgnoringCase) {
  testing::ScratchDir dir;
  mkdir("d", 0755);
  for (const char* name : {"d/SFNODE.DAT", "d/sfusers.dat", "d/All.Bbs", "d/all.bbs", "d/ALL.bbs",
                           "d/CAF\x82", "d/[x]", "d/\xC1"})
    WriteFileBytes(name, "");
  mkdir("d/Data", 0755);
  struct Case {
    const char* directory;
    const char* name;
    int failure;
    const char* found;
  };
  const Case cases[] = {
      {"d", "SFNODE.DAT", 0, "SFNODE.DAT"},
      {"d", "sfnode.dat", 0, "SFNODE.DAT"},
      {"d", "SFUSERS.DAT", 0, "sfusers.dat"},
      {"d/", "SFUSERS.DAT", 0, "sfusers.dat"},
      {"d", "DATA", 0, "Data"},  // a directory is a name as well
      // Several: the exact one, else the first in byte order.
      {"d", "all.bbs", 0, "all.bbs"},
      {"d", "ALL.BBS", 0, "ALL.bbs"},
      {"d", "aLL.bBS", 0, "ALL.bbs"},
      // Only a to z change case; other bytes must match exactly.
      {"d", "caf\x82", 0, "CAF\x82"},
      {"d", "{X}", 2, "untouched"},
      {"d", "\xE1", 2, "untouched"},
      {"d", "SFNODE.DA", 2, "untouched"},
      {"d", "SFNODE.DAT.", 2, "untouched"},
      // The current directory, a missing one, a file as directory, no single name.
      {"", "D", 0, "d"},
      {"none", "SFNODE.DAT", 3, "untouched"},
      {"d/SFNODE.DAT", "X", 3, "untouched"},
      {"", "d/SFNODE.DAT", 3, "untouched"},
      {"d", "", 3, "untouched"},
  };
  for (const Case& c : cases) {
    int failure = -1;
    EXPECT_EQ(Found(c.directory, c.name, &failure), c.found) << c.directory << " " << c.name;
    EXPECT_EQ(failure, c.failure) << c.directory << " " << c.name;
  }
  char room[8];
  EXPECT_EQ(FindNameIgnoringCase("d", "sfusers.dat", room, sizeof room), 3);
  // The name found may replace the name asked for.
  char name[] = "SFUSERS.DAT";
  EXPECT_EQ(FindNameIgnoringCase("d", name, name, sizeof name), 0);
  EXPECT_STREQ(name, "sfusers.dat");
}

// A directory that may be searched but not read: an exact name is found without reading it, and
// only a name in another case needs the read. Run as an ordinary user, since root may read it.
TEST(NameCaseTest, ExactNameNeedsNoDirectoryRead) {
  testing::ScratchDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir("d", 0755);
  WriteFileBytes("d/KARVO.DAT", "");
  chmod("d", 0111);
  const std::string directory = dir.Path("d");
  pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
    char found[64];
    if (FindNameIgnoringCase(directory.c_str(), "KARVO.DAT", found, sizeof found) != 0) _exit(1);
    if (FindNameIgnoringCase(directory.c_str(), "karvo.dat", found, sizeof found) != 5) _exit(2);
    char path[256];
    std::snprintf(path, sizeof path, "%s/KARVO.DAT", directory.c_str());
    _exit(ResolveWithNewCache(path, sizeof path, 0, true));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A board copied from a DOS disk: directories and files in lower case below the drive's
// directory, which is itself "C" and must stay as the mapping gives it. Looked up as a run's first
// lookup is (ResolveWithNewCache).
class ResolveNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* directory : {"C", "C/sf", "C/sf/data"}) mkdir(directory, 0755);
    WriteFileBytes("C/sf/data/sfsystem.dat", "system");
    WriteFileBytes("C/sf/all.bbs", "old bulletin");
    WriteFileBytes("C/sf/KARVO.DAT", "");
    drive_ = dir_.Path("C");
  }

  // `path` after the drive's directory, resolved; `*failure` is what ResolveNames gives.
  std::string Resolve(const std::string& path, bool directories, int* failure) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s%s", drive_.c_str(), path.c_str());
    *failure = ResolveWithNewCache(buffer, sizeof buffer, drive_.size(), directories);
    std::string resolved = buffer;
    EXPECT_EQ(resolved.substr(0, drive_.size()), drive_);
    return resolved.substr(drive_.size());
  }

  testing::ScratchDir dir_;
  std::string drive_;
};

TEST_F(ResolveNamesTest, ComponentsAfterTheDriveTakeTheirNamesOnDisk) {
  struct Case {
    std::string path;
    bool directories;
    int failure;
    std::string resolved;
  };
  const std::vector<Case> cases = {
      {"/SF/DATA/SFSYSTEM.DAT", true, 0, "/sf/data/sfsystem.dat"},
      {"/sf/data/sfsystem.dat", true, 0, "/sf/data/sfsystem.dat"},
      {"/SF/DATA/", true, 0, "/sf/data/"},
      {"/SF//DATA/SFSYSTEM.DAT", true, 0, "/sf//data/sfsystem.dat"},
      {"/sf/data/SFSYSTEM.DAT", false, 0, "/sf/data/sfsystem.dat"},
      // Directories are left alone unless asked for; then the file's lookup finds no directory.
      {"/SF/DATA/SFSYSTEM.DAT", false, 3, "/SF/DATA/SFSYSTEM.DAT"},
      // An existing bulletin keeps its own name; a new file keeps the name asked for.
      {"/SF/ALL.BBS", true, 0, "/sf/all.bbs"},
      {"/SF/ALL.CLR", true, 2, "/sf/ALL.CLR"},
      {"/SF/karvo.dat", true, 0, "/sf/KARVO.DAT"},
      // Stops at the first missing component and leaves the rest as given.
      {"/SF/NEW/DATA/SFSYSTEM.DAT", true, 3, "/sf/NEW/DATA/SFSYSTEM.DAT"},
      {"/SF/ALL.BBS/X", true, 3, "/sf/all.bbs/X"},
  };
  for (const Case& c : cases) {
    int failure = -1;
    EXPECT_EQ(Resolve(c.path, c.directories, &failure), c.resolved) << c.path;
    EXPECT_EQ(failure, c.failure) << c.path;
  }
}

TEST_F(ResolveNamesTest, TheFixedDirectoryIsNeverLookedUp) {
  // The drive's directory given as "c" stays "c", though "C" is there: its case is the mapping's.
  char path[] = "c/SF/DATA/SFSYSTEM.DAT";
  EXPECT_EQ(ResolveWithNewCache(path, sizeof path, 1, true), 3);
  EXPECT_STREQ(path, "c/SF/DATA/SFSYSTEM.DAT");
  // Nothing after the fixed directory: nothing is looked up, even where it is missing.
  char missing[] = "none/";
  EXPECT_EQ(ResolveWithNewCache(missing, sizeof missing, 4, true), 0);
  EXPECT_STREQ(missing, "none/");
  // Relative: every component is looked up, from the current directory.
  char relative[] = "c/SF/DATA/SFSYSTEM.DAT";
  EXPECT_EQ(ResolveWithNewCache(relative, sizeof relative, 0, true), 0);
  EXPECT_STREQ(relative, "C/sf/data/sfsystem.dat");
  char unterminated[4] = {'C', '/', 's', 'f'};
  EXPECT_EQ(ResolveWithNewCache(unterminated, sizeof unterminated, 0, true), 3);
}

// The two together, as the file layer uses them: a DOS path from a host file reaches the file a
// DOS board wrote in lower case.
TEST_F(ResolveNamesTest, DosPathReachesTheFileInLowerCase) {
  const DriveMap drives = Drives({{'C', drive_.c_str()}});
  char path[256];
  size_t fixed = 0;
  ASSERT_EQ(TranslateDosPath("c:\\SF\\DATA\\..\\DATA\\SFSYSTEM.DAT", drives, "/", path, sizeof path,
                             &fixed),
            0);
  EXPECT_EQ(fixed, drive_.size());
  ASSERT_EQ(ResolveWithNewCache(path, sizeof path, fixed, true), 0);
  EXPECT_EQ(ReadFileBytes(path), "system");
  // From the current directory, with the root taken from the drive that holds it.
  ASSERT_EQ(chdir("C/sf"), 0);
  ASSERT_EQ(TranslateDosPath("\\SF\\ALL.BBS", drives, drive_ + "/sf", path, sizeof path, &fixed),
            0);
  ASSERT_EQ(ResolveWithNewCache(path, sizeof path, fixed, true), 0);
  EXPECT_EQ(ReadFileBytes(path), "old bulletin");
  ASSERT_EQ(TranslateDosPath("DATA\\SFSYSTEM.DAT", drives, "", path, sizeof path, &fixed), 0);
  ASSERT_EQ(ResolveWithNewCache(path, sizeof path, fixed, true), 0);
  EXPECT_STREQ(path, "data/sfsystem.dat");
  // Relative and up from a current directory on the drive: a sibling directory, and the drive's
  // root at most.
  ASSERT_EQ(chdir("data"), 0);
  const std::string data = drive_ + "/sf/data";
  ASSERT_EQ(TranslateDosPath("..\\ALL.BBS", drives, data, path, sizeof path, &fixed), 0);
  EXPECT_EQ(fixed, drive_.size());
  ASSERT_EQ(ResolveWithNewCache(path, sizeof path, fixed, true), 0);
  EXPECT_EQ(ReadFileBytes(path), "old bulletin");
  ASSERT_EQ(TranslateDosPath("..\\..\\..\\..\\SF\\DATA\\SFSYSTEM.DAT", drives, data, path,
                             sizeof path, &fixed),
            0);
  ASSERT_EQ(ResolveWithNewCache(path, sizeof path, fixed, true), 0);
  EXPECT_EQ(ReadFileBytes(path), "system");
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}

}  // namespace
}  // namespace karvo
