// LocalTime agrees with the C library's localtime_r, zone files and POSIX rules alike.
#include "platform/local_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace karvo {
namespace {

class LocalTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    had_tz_ = tz != nullptr;
    if (had_tz_) saved_tz_ = tz;
  }
  void TearDown() override {
    if (had_tz_)
      setenv("TZ", saved_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_tz_ = false;
  std::string saved_tz_;
};

TEST_F(LocalTimeTest, AgreesWithTheCLibrary) {
  const char* zones[] = {
      "",  // /etc/localtime
      "UTC",
      "Europe/Berlin",
      "America/New_York",
      "Europe/Dublin",        // negative daylight saving in the zone file
      "Australia/Lord_Howe",  // a half-hour shift
      "Asia/Kolkata",
      ":America/Sao_Paulo",
      "EST5EDT",
      "CET-1CEST,M3.5.0,M10.5.0/3",
      "<+0330>-3:30",
      "AEST-10AEDT,M10.1.0,M4.1.0/3",  // daylight saving across the new year
  };
  int compared = 0;
  for (const char* zone : zones) {
    std::string name = zone;
    if (name.find('/') != std::string::npos && name.find(',') == std::string::npos) {
      std::string file = "/usr/share/zoneinfo/" + (name[0] == ':' ? name.substr(1) : name);
      if (access(file.c_str(), R_OK) != 0) continue;  // tzdata lacks this zone
    }
    if (name.empty())
      unsetenv("TZ");
    else
      setenv("TZ", zone, 1);
    tzset();
    // 1990 to 2050, about every 37 hours, so every hour of the day and both sides of each
    // change come up.
    for (int64_t t = 631152000; t < 2524608000LL; t += 37 * 3600 + 1237) {
      time_t now = static_cast<time_t>(t);
      struct tm expected;
      ASSERT_NE(localtime_r(&now, &expected), nullptr);
      DateTime got = LocalTime(t);
      ASSERT_EQ((std::vector<int>{got.year, got.month, got.day, got.hour, got.minute, got.second}),
                (std::vector<int>{expected.tm_year + 1900, expected.tm_mon + 1, expected.tm_mday,
                                  expected.tm_hour, expected.tm_min, expected.tm_sec}))
          << "TZ=" << name << " at " << t;
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace karvo
