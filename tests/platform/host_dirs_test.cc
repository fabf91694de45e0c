// Host directories: a prefix cut after its last separator, the directory translated and found in
// any case once, the lead joined before every file name.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/host_dirs.h"
#include "platform/posix/posix_env.h"
#include "tests/support/scratch_dir.h"

namespace karvo {
namespace {

using testing::ScratchDir;

// The path of `name` in the host directory of `prefix`, with drive C mapped to `drive_c`, or
// "(none)" when the prefix names no directory.
std::string PathOf(const std::string& prefix, const char* name, const std::string& drive_c,
                   const std::string& cwd) {
  PosixEnv env(0, nullptr, false);
  DriveMap drives = {};
  drives.drive['C' - 'A'] = drive_c.empty() ? nullptr : drive_c.c_str();
  HostDir dir;
  ResolveHostDir(&env, drives, cwd.c_str(), ShortText(prefix), &dir);
  char path[HostDir::kCapacity];
  if (HostFilePath(dir, name, path) != kNoFailure) return "(none)";
  return path;
}

TEST(HostDirsTest, PrefixesJoinAsTheBoardJoinsThem) {
  ScratchDir dir;
  for (const char* sub : {"bbs", "bbs/sf", "bbs/sf/data", "BBS2"}) mkdir(sub, 0755);
  const std::string c = dir.Path("bbs"), cwd = dir.Path("bbs/sf");
  const struct {
    std::string prefix;
    std::string drive_c;  // "" for none
    std::string path;
  } cases[] = {
      // Linux form: as it stands, the lead included, no directory looked up in another case.
      {"data/", "", "data/KARVO.DAT"},
      {"data", "", "dataKARVO.DAT"},
      {"", "", "KARVO.DAT"},
      {dir.Path("BBS/"), "", dir.Path("BBS/KARVO.DAT")},
      // DOS form: the directories found in any case below the drive's own directory.
      {"C:\\SF\\DATA\\", c, c + "/sf/data/KARVO.DAT"},
      {"c:\\sf\\Data", c, c + "/sf/DataKARVO.DAT"},  // the lead is a name's beginning
      {"C:DATA", c, c + "/DATAKARVO.DAT"},           // a drive without a root
      {"C:", c, c + "/KARVO.DAT"},
      {"C:\\SF\\..", c, c + "/sf/..KARVO.DAT"},
      {"\\SF\\DATA\\", c, c + "/sf/data/KARVO.DAT"},  // on the drive of the cwd
      {"DATA\\", c, c + "/sf/data/KARVO.DAT"},        // below the cwd's place
      {"..\\SF\\DATA\\", c, c + "/sf/data/KARVO.DAT"},
      {"..\\", "", "KARVO.DAT"},  // under no mapping, .. stops at the cwd
      // A drive's own directory is taken exactly as set, never in another case.
      {"C:\\SF\\", dir.Path("BBS"), dir.Path("BBS") + "/SF/KARVO.DAT"},
      {"C:\\SF\\", dir.Path("bbs2"), dir.Path("bbs2") + "/SF/KARVO.DAT"},
      // Names nothing: an unmapped drive, a NUL byte, too long with the name.
      {"D:\\SF\\", c, "(none)"},
      {std::string("da\0ta/", 6), "", "(none)"},
      {std::string(250, 'x'), "", "(none)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    EXPECT_EQ(PathOf(c.prefix, "KARVO.DAT", c.drive_c, cwd), c.path);
  }
}

// A drive mapped to "/" looks its first component up in the root directory.
TEST(HostDirsTest, ADriveMappedToTheRootFindsItsFirstComponentThere) {
  ScratchDir dir;
  mkdir("sf", 0755);
  std::string dos = dir.Path("sf");  // /tmp/karvo-test-XXXXXX/sf, in DOS form and upper case
  std::replace(dos.begin(), dos.end(), '/', '\\');
  std::transform(dos.begin(), dos.end(), dos.begin(),
                 [](char byte) { return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte; });
  EXPECT_EQ(PathOf("C:" + dos + "\\", "KARVO.DAT", "/", dir.path()), dir.Path("sf/KARVO.DAT"));
}

}  // namespace
}  // namespace karvo
