// Local time from the zone file, as the C library computes it, without its heap allocations:
// the file is read into static storage.
#include "platform/local_time.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>

namespace karvo {
namespace {

// Each call of LocalTime refills this one buffer. Bytes of a longer earlier file stay behind a
// shorter one, so ZoneOffset is bounded by the size read, not by the capacity.
constexpr size_t kZoneCapacity = 64 * 1024;
unsigned char zone_bytes[kZoneCapacity];

// Reads a big-endian number. Four-byte values pass through int32_t to keep their sign: FFFFB9B0
// gives -18000, five hours west, and not a large positive number.
int64_t Big(const unsigned char* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | p[i];
  if (width == 4) return static_cast<int32_t>(static_cast<uint32_t>(v));
  return static_cast<int64_t>(v);
}

// Gives 0 for a file that cannot be opened, just as for an empty one; ZoneOffset rejects both,
// since its header needs 44 bytes.
size_t ReadZoneFile(const char* path) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  size_t have = 0;
  // A read may return fewer bytes than asked, so it goes on until the end, an error or a full
  // buffer.
  while (have < kZoneCapacity) {
    ssize_t got = ::read(fd, zone_bytes + have, kZoneCapacity - have);
    if (got <= 0) break;
    have += static_cast<size_t>(got);
  }
  ::close(fd);
  return have;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // Days before the month, with March as 0: April gives (153 + 2) / 5 = 31, May (306 + 2) / 5 =
  // 61.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1970-01-01 counted from 0000-03-01, so that date comes out as 0.
  return era * 146097 + doe - 719468;
}

DateTime CivilFromSeconds(int64_t t) {
  // Rounds down before the epoch too, which keeps secs within 0 to 86399: t = -1 gives day -1 and
  // 23:59:59.
  int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  int64_t secs = t - days * 86400;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing. Day 1460, the February 29 that ends the fourth year,
  // gives 1459 / 365 = 3; plain division would give 4.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  int64_t y = yoe + era * 400 + (m <= 2);
  return DateTime{static_cast<int>(y),
                  m,
                  d,
                  static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60),
                  static_cast<int>(secs % 60)};
}

// --- POSIX TZ rules ("EET-2EEST,M3.5.0/3,M10.5.0/4") --------------------------------------------

struct Rule {
  int kind;  // 'J' (1-365, no Feb 29), 'D' (0-365), 'M' (month, week, weekday)
  // For 'J' and 'D' only a is set, to the day; b and c are then not to be read.
  int a, b, c;
  int64_t time;  // seconds after local midnight
};

// When has_dst is false, ParsePosix leaves dst_offset, start and end unset.
struct Posix {
  int64_t std_offset;  // seconds east of UTC
  bool has_dst;
  int64_t dst_offset;
  Rule start, end;
};

// Steps over a zone abbreviation: three or more letters, or any text in angle brackets, as in
// "<+03>-3", where digits and signs would otherwise be taken for the offset. Null when there is
// neither.
const char* SkipName(const char* s) {
  if (*s == '<') {
    while (*s && *s != '>') ++s;
    return *s ? s + 1 : nullptr;
  }
  const char* begin = s;
  while ((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z')) ++s;
  return s - begin >= 3 ? s : nullptr;
}

const char* Number(const char* s, int* out) {
  if (*s < '0' || *s > '9') return nullptr;
  int v = 0;
  while (*s >= '0' && *s <= '9') v = v * 10 + (*s++ - '0');
  *out = v;
  return s;
}

// [+-]hh[:mm[:ss]] in seconds.
const char* Duration(const char* s, int64_t* out) {
  int sign = 1;
  if (*s == '+' || *s == '-') sign = *s++ == '-' ? -1 : 1;
  int h = 0, m = 0, sec = 0;
  // Hours are required; minutes and seconds stay 0 unless a colon announces them. "5:30" gives
  // 19800.
  if (!(s = Number(s, &h))) return nullptr;
  if (*s == ':' && !(s = Number(s + 1, &m))) return nullptr;
  if (*s == ':' && !(s = Number(s + 1, &sec))) return nullptr;
  *out = sign * (h * 3600LL + m * 60LL + sec);
  return s;
}

const char* ParseRule(const char* s, Rule* r) {
  // A rule without "/time" changes at 02:00.
  r->time = 7200;
  if (*s == 'M') {
    r->kind = 'M';
    if (!(s = Number(s + 1, &r->a)) || *s != '.') return nullptr;
    if (!(s = Number(s + 1, &r->b)) || *s != '.') return nullptr;
    if (!(s = Number(s + 1, &r->c))) return nullptr;
  } else if (*s == 'J') {
    r->kind = 'J';
    if (!(s = Number(s + 1, &r->a))) return nullptr;
  } else {
    r->kind = 'D';
    if (!(s = Number(s, &r->a))) return nullptr;
  }
  if (*s == '/' && !(s = Duration(s + 1, &r->time))) return nullptr;
  return s;
}

bool ParsePosix(const char* s, Posix* p) {
  if (!(s = SkipName(s))) return false;
  int64_t west = 0;
  if (!(s = Duration(s, &west))) return false;
  // POSIX counts offsets west of Greenwich as positive, the reverse of std_offset: "EET-2" gives
  // west = -7200 and so 7200 here.
  p->std_offset = -west;
  p->has_dst = false;
  if (*s == '\0' || *s == '\n') return true;
  if (!(s = SkipName(s))) return false;
  p->has_dst = true;
  // Daylight time is one hour ahead of standard time unless the string gives its own offset.
  p->dst_offset = p->std_offset + 3600;
  if (*s != ',' && *s != '\0' && *s != '\n') {
    if (!(s = Duration(s, &west))) return false;
    p->dst_offset = -west;
  }
  if (*s != ',') {  // no rule: the US rule of 2007 on, as the C library takes it
    p->start = Rule{'M', 3, 2, 0, 7200};
    p->end = Rule{'M', 11, 1, 0, 7200};
    return true;
  }
  if (!(s = ParseRule(s + 1, &p->start)) || *s != ',') return false;
  return ParseRule(s + 1, &p->end) != nullptr;
}

bool Leap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The local seconds (since the epoch, in local wall time) of a rule's change in `year`.
int64_t RuleLocal(const Rule& r, int64_t year) {
  int64_t day;
  if (r.kind == 'J') {
    // 'J' days never count February 29, so from day 60 on a leap year needs one more: J60 is March
    // 1 in every year.
    day = DaysFromCivil(year, 1, 1) + r.a - 1 + (Leap(year) && r.a >= 60 ? 1 : 0);
  } else if (r.kind == 'D') {
    day = DaysFromCivil(year, 1, 1) + r.a;
  } else {
    int64_t first = DaysFromCivil(year, r.a, 1);
    // 0 is Sunday. The second modulo keeps the result from going negative for months before 1970.
    int wday = static_cast<int>(((first + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
    // The first such weekday of the month, then whole weeks on. Week 5 means the last one and may
    // overshoot: M10.5.0 in 2024 goes from October 6 to November 3, and the loop below steps back
    // to October 27.
    int64_t d = first + (r.c - wday + 7) % 7 + 7 * (r.b - 1);
    int month_days = r.a == 2                                          ? (Leap(year) ? 29 : 28)
                     : (r.a == 4 || r.a == 6 || r.a == 9 || r.a == 11) ? 30
                                                                       : 31;
    while (d >= first + month_days) d -= 7;
    day = d;
  }
  return day * 86400 + r.time;
}

int64_t PosixOffset(const Posix& p, int64_t now) {
  if (!p.has_dst) return p.std_offset;
  int64_t year = CivilFromSeconds(now + p.std_offset).year;
  // Start is given in standard time, end in daylight time; both as UTC instants.
  int64_t start = RuleLocal(p.start, year) - p.std_offset;
  int64_t end = RuleLocal(p.end, year) - p.dst_offset;
  // When start falls after end, as south of the equator, daylight time spans the new year: it is
  // whatever lies outside [end, start).
  bool dst = start < end ? (now >= start && now < end) : !(now >= end && now < start);
  return dst ? p.dst_offset : p.std_offset;
}

// --- TZif ---------------------------------------------------------------------------------------

// The offset of `now` from a zone file's bytes; false when they are not a zone file.
bool ZoneOffset(const unsigned char* z, size_t size, int64_t now, int64_t* offset) {
  // Checks the 44-byte header at `at` and reads its six counts, which then size the data block
  // behind it.
  auto header = [&](size_t at, int64_t c[6]) {
    if (at + 44 > size || std::memcmp(z + at, "TZif", 4) != 0) return false;
    for (int i = 0; i < 6; ++i) c[i] = Big(z + at + 20 + 4 * i, 4);
    return true;
  };
  int64_t c[6];  // isut, isstd, leap, time, type, char
  if (!header(0, c)) return false;
  int width = 4;
  size_t at = 44;
  // The size of a data block whose times are w bytes wide. It reads c when called, so the first
  // block must be measured before the second header overwrites the counts.
  auto block = [&](int w) {
    return c[3] * w + c[3] + c[4] * 6 + c[5] + c[2] * (w + 4) + c[0] + c[1];
  };
  // From version 2 on, a second header and block repeat the data with 8-byte times; the first
  // block is only skipped.
  if (z[4] >= '2') {
    size_t second = 44 + static_cast<size_t>(block(4));
    if (!header(second, c)) return false;
    width = 8;
    at = second + 44;
  }
  size_t end = at + static_cast<size_t>(block(width));
  if (end > size || c[4] < 1) return false;
  const unsigned char* times = z + at;
  const unsigned char* indices = times + c[3] * width;
  const unsigned char* types = indices + c[3];
  // A type record is 6 bytes and begins with its offset from UTC.
  auto type_offset = [&](int index) { return index < c[4] ? Big(types + 6 * index, 4) : 0; };
  if (c[3] == 0 || now >= Big(times + (c[3] - 1) * width, width)) {
    // Past the last change: the footer's rule, when there is one.
    if (width == 8 && end < size && z[end] == '\n') {
      static char footer[256];
      size_t n = 0;
      // Stops one short of the array to leave room for the NUL.
      for (size_t i = end + 1; i < size && z[i] != '\n' && n + 1 < sizeof footer; ++i)
        footer[n++] = static_cast<char>(z[i]);
      footer[n] = '\0';
      Posix p;
      // With an empty or unparsable footer, the last change's type goes on applying, through the
      // search below.
      if (n > 0 && ParsePosix(footer, &p)) {
        *offset = PosixOffset(p, now);
        return true;
      }
    }
    if (c[3] == 0) {
      *offset = type_offset(0);
      return true;
    }
  }
  if (c[3] == 0 || now < Big(times, width)) {
    *offset = type_offset(0);
    return true;
  }
  int64_t lo = 0, hi = c[3] - 1;  // the last change at or before now
  while (lo < hi) {
    // Rounds up, because lo = mid must make progress: with lo = 3 and hi = 4, rounding down would
    // try 3 forever.
    int64_t mid = (lo + hi + 1) / 2;
    if (Big(times + mid * width, width) <= now)
      lo = mid;
    else
      hi = mid - 1;
  }
  *offset = type_offset(indices[lo]);
  return true;
}

}  // namespace

DateTime LocalTime(int64_t now) {
  int64_t offset = 0;
  const char* tz = ::getenv("TZ");
  char path[512];
  const char* file = "/etc/localtime";
  if (tz != nullptr && *tz != '\0') {
    const char* name = *tz == ':' ? tz + 1 : tz;
    if (*name == '/') {
      file = name;
    } else {
      size_t n = std::strlen(name);
      // The prefix is 20 bytes, and the NUL needs one more.
      if (n + 21 < sizeof path) {
        std::memcpy(path, "/usr/share/zoneinfo/", 20);
        std::memcpy(path + 20, name, n + 1);
        file = path;
      }
    }
  }
  size_t size = ReadZoneFile(file);
  if (!ZoneOffset(zone_bytes, size, now, &offset)) {
    Posix p;
    // A rule such as "EET-2EEST,M3.5.0/3,M10.5.0/4" is first tried as a file name and gets here
    // when no such file exists. A leading ':' rules this reading out.
    offset = tz != nullptr && *tz != ':' && ParsePosix(tz, &p) ? PosixOffset(p, now) : 0;
  }
  return CivilFromSeconds(now + offset);
}

}  // namespace karvo
