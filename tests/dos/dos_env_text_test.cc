// The DOS env's pure parts on the host: the command tail of the program segment prefix, the run's
// paths in DOS's form, the table of DOS errors, and the 8.3 form of temporary and backup names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/dos_failure.h"
#include "platform/dos/dos_text.h"
#include "platform/file_names.h"

namespace karvo {
namespace {

// The PSP's tail field: the length byte, then the bytes.
std::string Field(unsigned length, const std::string& bytes) {
  std::string field(1, static_cast<char>(length));
  field += bytes;
  field.resize(1 + 128, '\0');
  return field;
}

std::string TailOf(const std::string& field) {
  char out[dos::kTailMost + 1];
  std::memset(out, 'x', sizeof out);
  dos::CopyCommandTail(reinterpret_cast<const unsigned char*>(field.data()), out);
  return out;
}

TEST(DosCommandTailTest, TakesTheLengthBytesUpToTheCr) {
  struct Case {
    std::string field, tail;
  } cases[] = {
      {Field(0, "\r"), ""},
      {Field(23, " /B\"Night Harbor ][\" /N\r"), "/B\"Night Harbor ][\" /N"},
      // The blanks and tabs before the first parameter go; those inside and at the end stay.
      {Field(8, " \t /B x \r"), "/B x "},
      // The length byte bounds it, whatever follows; a CR or a NUL ends it sooner.
      {Field(3, "/B1234\r"), "/B1"},
      {Field(9, "/B1\r23456"), "/B1"},
      {Field(9,
             "/B1\0"
             "23456"),
       "/B1"},
      // Never past 127 bytes, whatever the length byte says.
      {Field(255, std::string(127, 'a') + "bc"), std::string(127, 'a')},
  };
  for (const Case& c : cases) EXPECT_EQ(TailOf(c.field), c.tail) << c.field.substr(1, 30);
}

TEST(DosPathTest, DriveFormAndSeparators) {
  struct Case {
    const char* path;
    const char* dos;
  } cases[] = {
      {"/C:/SF/DATA/ALL.BBS", "C:\\SF\\DATA\\ALL.BBS"},
      {"/C:", "C:"},
      {"SF/DATA/X", "SF\\DATA\\X"},
      {"C:\\SF\\X", "C:\\SF\\X"},
      {"/SF/X", "\\SF\\X"},  // a root without a drive keeps its separator
      {"", ""},
  };
  for (const Case& c : cases) {
    char out[dos::kDosPathCapacity];
    ASSERT_TRUE(dos::ToDosPath(c.path, out, sizeof out)) << c.path;
    EXPECT_STREQ(out, c.dos);
  }
  char out[8];
  EXPECT_TRUE(dos::ToDosPath("/C:/ABCD", out, sizeof out)) << "seven bytes and the NUL fit";
  EXPECT_FALSE(dos::ToDosPath("/C:/ABCDE", out, sizeof out));
}

TEST(DosFailureTest, DosErrorsAreTheProgramsNumbers) {
  struct Case {
    uint16_t error;
    Failure fallback, failure;
  } cases[] = {
      {0, kDiskReadError, kNoFailure},
      {2, kAccessDenied, kFileNotFound},
      {3, kAccessDenied, kPathNotFound},
      {15, kAccessDenied, kPathNotFound},
      {4, kAccessDenied, kTooManyOpenFiles},
      {5, kDiskReadError, kAccessDenied},
      {19, kDiskWriteError, kAccessDenied},
      {32, kDiskReadError, kAccessDenied},
      {0x50, kDiskWriteError, kAccessDenied},
      {33, kDiskReadError, kLockViolation},
      {6, kAccessDenied, kFileNotOpen},
      {0x27, kAccessDenied, kDiskWriteError},
      {0x1D, kAccessDenied, kDiskWriteError},
      {0x1E, kAccessDenied, kDiskReadError},
      // A drive not ready has no number of its own: the call's nearest.
      {21, kDiskReadError, kDiskReadError},
      {21, kDiskWriteError, kDiskWriteError},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dos::DosFailureOf(c.error, c.fallback), c.failure) << "DOS error " << c.error;
}

TEST(DosLeftoverNamesTest, EightThreeNamesMadeAndRecognisedByOnePair) {
  constexpr LeftoverForm kDos = LeftoverForm::kDos;
  char name[64];
  ASSERT_TRUE(
      LeftoverName("C:/SF/GEN/ALL.BBS", Leftover::kTemporary, "k3Xz9Q", name, sizeof name, kDos));
  EXPECT_STREQ(name, "C:/SF/GEN/~KNk3Xz9.BBS");
  ASSERT_TRUE(LeftoverName("KARVO.DAT", Leftover::kBackup, "k3Xz9Q", name, sizeof name, kDos));
  EXPECT_STREQ(name, "~KOk3Xz9.DAT");
  EXPECT_STREQ(LeftoverRandomOf("C:\\SF\\~KOk3Xz9.DAT", kDos), "k3Xz9.DAT");
  EXPECT_FALSE(LeftoverName("ALL.BBS", Leftover::kBackup, "k3X-9Q", name, sizeof name, kDos));
  EXPECT_FALSE(LeftoverName("ALL.HTML", Leftover::kBackup, "k3Xz9Q", name, sizeof name, kDos));
  EXPECT_FALSE(LeftoverName("C:/SF/", Leftover::kBackup, "k3Xz9Q", name, sizeof name, kDos));
  EXPECT_FALSE(LeftoverName("ALL.BBS", Leftover::kBackup, "k3Xz9Q", name, 12, kDos)) << "no room";

  struct Case {
    const char* entry;
    const char* file;
    bool leftover;
    Leftover kind;
  } cases[] = {
      {"~KNk3Xz9.BBS", "ALL.BBS", true, Leftover::kTemporary},
      {"~kok3xz9.bbs", "ALL.BBS", true, Leftover::kBackup},  // DOS names have no case
      {"~KOk3Xz9.DAT", "KARVO.DAT", true, Leftover::kBackup},
      {"~KOk3Xz9.DAT", "ALL.BBS", false, Leftover::kBackup},   // another file's
      {"~KXk3Xz9.BBS", "ALL.BBS", false, Leftover::kBackup},   // no kind
      {"~KNk3X-9.BBS", "ALL.BBS", false, Leftover::kBackup},   // no random part
      {"~KNk3X.BBS", "ALL.BBS", false, Leftover::kBackup},     // too short
      {"~KNk3Xz9Q.BBS", "ALL.BBS", false, Leftover::kBackup},  // too long
      {"~KNk3Xz9.BBSX", "ALL.BBS", false, Leftover::kBackup},
      {"~KNk3Xz9.HTML", "ALL.HTML", false, Leftover::kBackup},  // no 8.3 name
      {"ALL.BBS", "ALL.BBS", false, Leftover::kBackup},
      {"KNk3Xz9.BBS", "ALL.BBS", false, Leftover::kBackup},
  };
  for (const Case& c : cases) {
    Leftover kind = Leftover::kTemporary;
    size_t base = 99;
    EXPECT_EQ(IsLeftoverOf(c.entry, c.file, &kind, &base, kDos), c.leftover) << c.entry;
    if (!c.leftover) continue;
    EXPECT_EQ(kind, c.kind) << c.entry;
    EXPECT_EQ(base, 0u) << "the DOS form holds no base";
  }
  // The long form still says which bytes spell its file.
  Leftover kind = Leftover::kTemporary;
  size_t base = 0;
  EXPECT_TRUE(
      IsLeftoverOf("all.bbs.karvo-old-k3Xz9Q", "ALL.BBS", &kind, &base, LeftoverForm::kLong));
  EXPECT_EQ(base, 7u);
  EXPECT_EQ(kind, Leftover::kBackup);
}

}  // namespace
}  // namespace karvo
