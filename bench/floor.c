/* The floor of the benchmark: the file work of one karvo run on a board, and nothing else.
 *
 * It reads what a run reads and writes what a run writes, the same way: the door file in 64 KiB
 * blocks up to its 32nd line, the first 256-byte record of the node and system files, the size
 * of the user file, KARVO.DAT; then KARVO.DAT again and the two bulletins, each through a
 * temporary file written in 128-byte blocks, synced and renamed over its target; the local time
 * once; the closing console text in one write. What karvo costs beyond this is the cost of
 * being karvo: its checks, its composing and its run-time layer.
 *
 * Usage, in the board's directory: floor BBS_BYTES CLR_BYTES CONSOLE_BYTES
 * The three sizes are those of a karvo run on the same board; the bulletins' bytes are filler.
 * On any failure it says which step failed on standard error and exits 1.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kReadBlock = 64 * 1024, kWriteBlock = 128, kRecordSize = 256, kTextMax = 255 };

static unsigned char block[kReadBlock];
static long pid; /* names the temporary files */

struct text {
  size_t length;
  char bytes[kTextMax + 1];
};

static void fail(const char *what) {
  fprintf(stderr, "floor: %s failed\n", what);
  exit(1);
}

static void join(char *path, const struct text *prefix, const char *name) {
  memcpy(path, prefix->bytes, prefix->length);
  strcpy(path + prefix->length, name);
}

static int open_read(const char *path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(path);
  return fd;
}

/* Reads lines up to `count` (CR ends a line, LF after it is passed, 0x1A ends the file) in 64
 * KiB blocks; keeps line `n` in `lines[n]` for each non-null entry, blanks trimmed. */
static void read_lines(int fd, int count, struct text **lines) {
  int line = 1;
  size_t pos = 0, len = 0;
  int skip_lf = 0;
  while (line <= count) {
    if (pos == len) {
      ssize_t got = read(fd, block, sizeof block);
      if (got < 0) fail("read");
      if (got == 0) return;
      pos = 0;
      len = (size_t)got;
    }
    if (skip_lf) {
      skip_lf = 0;
      if (block[pos] == '\n') {
        ++pos;
        continue;
      }
    }
    const unsigned char *start = block + pos;
    const unsigned char *cr = memchr(start, '\r', len - pos);
    size_t span = cr ? (size_t)(cr - start) : len - pos;
    const unsigned char *stop = memchr(start, 0x1A, span);
    if (stop) span = (size_t)(stop - start);
    struct text *keep = lines[line];
    if (keep) {
      size_t room = kTextMax - keep->length;
      size_t part = span < room ? span : room;
      memcpy(keep->bytes + keep->length, start, part);
      keep->length += part;
    }
    pos += span;
    if (stop) return;
    if (cr) {
      ++pos;
      if (pos < len) {
        if (block[pos] == '\n') ++pos;
      } else {
        skip_lf = 1;
      }
      ++line;
    }
  }
}

static void trim(struct text *t) {
  size_t start = 0;
  while (start < t->length && t->bytes[start] == ' ') ++start;
  while (t->length > start && t->bytes[t->length - 1] == ' ') --t->length;
  memmove(t->bytes, t->bytes + start, t->length - start);
  t->length -= start;
}

static void read_record(const char *path, unsigned char *record) {
  int fd = open_read(path);
  size_t have = 0;
  while (have < kRecordSize) {
    ssize_t got = read(fd, record + have, kRecordSize - have);
    if (got <= 0) fail(path);
    have += (size_t)got;
  }
  if (close(fd) != 0) fail("close");
}

static void field(const unsigned char *record, int at, struct text *out) {
  size_t length = record[at];
  if (length > (size_t)(kRecordSize - at - 1)) length = (size_t)(kRecordSize - at - 1);
  memcpy(out->bytes, record + at + 1, length);
  out->length = length;
}

/* A file being replaced: written to `temp` in 128-byte blocks, then synced and renamed. */
struct replacement {
  int fd;
  char target[2 * kTextMax + 16];
  char temp[2 * kTextMax + 32];
  size_t fill;
  unsigned char buffer[kWriteBlock];
};

static void begin(struct replacement *r, const struct text *prefix, const char *name) {
  join(r->target, prefix, name);
  snprintf(r->temp, sizeof r->temp, "%s.%ld", r->target, pid);
  r->fd = open(r->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (r->fd < 0) fail(r->temp);
  r->fill = 0;
}

static void put(struct replacement *r, const void *bytes, size_t size) {
  const unsigned char *next = bytes;
  while (size > 0) {
    size_t part = kWriteBlock - r->fill;
    if (part > size) part = size;
    memcpy(r->buffer + r->fill, next, part);
    r->fill += part;
    next += part;
    size -= part;
    if (r->fill == kWriteBlock) {
      if (write(r->fd, r->buffer, kWriteBlock) != kWriteBlock) fail("write");
      r->fill = 0;
    }
  }
}

static void put_filler(struct replacement *r, size_t size) {
  static const unsigned char filler[kWriteBlock] = {0};
  while (size > 0) {
    size_t part = size < sizeof filler ? size : sizeof filler;
    put(r, filler, part);
    size -= part;
  }
}

static void finish(struct replacement *r) {
  if (r->fill > 0 && write(r->fd, r->buffer, r->fill) != (ssize_t)r->fill) fail("write");
  if (fsync(r->fd) != 0) fail("fsync");
  if (close(r->fd) != 0) fail("close");
}

static void commit(struct replacement *r) {
  if (rename(r->temp, r->target) != 0) fail("rename");
}

static size_t size_argument(const char *text) {
  char *end;
  unsigned long long value = strtoull(text, &end, 10);
  if (*text == '\0' || *end != '\0') fail("reading a size argument");
  return (size_t)value;
}

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: floor BBS_BYTES CLR_BYTES CONSOLE_BYTES\n");
    return 1;
  }
  size_t bbs_bytes = size_argument(argv[1]);
  size_t clr_bytes = size_argument(argv[2]);
  size_t console_bytes = size_argument(argv[3]);
  pid = (long)getpid();

  /* The door file: lines 1 to 32; the caller, the node and system path, location and node. */
  static struct text name, host_path, node_text, location;
  struct text *lines[33] = {0};
  lines[2] = &name;
  lines[9] = &host_path;
  lines[24] = &node_text;
  lines[32] = &location;
  int fd = open_read("SFDOORS.DAT");
  read_lines(fd, 32, lines);
  if (close(fd) != 0) fail("close");
  trim(&name);
  trim(&host_path);
  trim(&node_text);
  trim(&location);

  char path[2 * kTextMax + 16];
  unsigned char record[kRecordSize];
  static struct text data_path, bulletin_path;
  join(path, &host_path, "SFNODE.DAT");
  read_record(path, record);
  field(record, 18, &data_path);
  field(record, 47, &bulletin_path);
  join(path, &data_path, "SFSYSTEM.DAT");
  read_record(path, record);

  /* The user file is only counted, from its size. */
  join(path, &data_path, "SFUSERS.DAT");
  fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) != 0) fail("fstat");
    if (close(fd) != 0) fail("close");
  }

  /* KARVO.DAT: the previous caller's three lines, then the current caller's. */
  static struct text last[3];
  struct text *last_lines[4] = {0, &last[0], &last[1], &last[2]};
  join(path, &data_path, "KARVO.DAT");
  fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    read_lines(fd, 3, last_lines);
    if (close(fd) != 0) fail("close");
  }
  static struct replacement store, plain, colour;
  begin(&store, &data_path, "KARVO.DAT");
  const struct text *current[3] = {&name, &location, &node_text};
  for (int i = 0; i < 3; ++i) {
    put(&store, current[i]->bytes, current[i]->length);
    put(&store, "\r\n", 2);
  }
  finish(&store);
  commit(&store);

  /* The bulletins, with the local time read once between them. */
  begin(&plain, &bulletin_path, "ALL.BBS");
  begin(&colour, &bulletin_path, "ALL.CLR");
  time_t now = time(NULL);
  struct tm local;
  if (localtime_r(&now, &local) == NULL) fail("localtime_r");
  put_filler(&plain, bbs_bytes);
  put_filler(&colour, clr_bytes);
  finish(&plain);
  finish(&colour);
  commit(&plain);
  commit(&colour);

  /* The closing console text, in one write. */
  static char console[4096];
  if (console_bytes > sizeof console) fail("the console size");
  memset(console, local.tm_min < 60 ? '.' : ' ', console_bytes);
  if (console_bytes > 0) console[console_bytes - 1] = '\n';
  if (console_bytes > 0 && write(STDOUT_FILENO, console, console_bytes) != (ssize_t)console_bytes)
    fail("the console write");
  return 0;
}
