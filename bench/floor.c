/* The floor of the benchmark: the least work one karvo run must do to be safe, and nothing else.
 *
 * It reads each host file once, the way a run reads it: the door file in 64 KiB blocks up to its
 * 32nd line, the first 256-byte record of the node and system files, the size of the user file.
 * It takes the board lock: KARVO.LCK in the data and in the bulletin directory opened and locked
 * (F_SETLKW, in that order). It reads KARVO.DAT, then replaces KARVO.DAT and the two bulletins,
 * each through a temporary file written in one write, synced, closed and renamed over its
 * target; syncs the two directories; lets the locks go (the next node's run must not wait for this
 * one's console); reads the local time once; writes the closing console text in one write. What
 * karvo costs beyond this is the cost of being karvo: its checks, its composing and its run-time
 * layer. The synced directories are left to the end of the process to close, as karvo leaves
 * them.
 *
 * Usage, in the board's directory: floor BBS_BYTES CLR_BYTES CONSOLE_BYTES
 * The three sizes are those of a karvo run on the same board; the bulletins' bytes are filler.
 * On any failure it says which step failed on standard error and exits 1.
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { kReadBlock = 64 * 1024, kFillerMax = 64 * 1024, kRecordSize = 256, kTextMax = 255 };

static unsigned char block[kReadBlock];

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

/* A file being replaced: its whole content written to `temp` at once, synced, then renamed. */
struct replacement {
  int fd;
  char target[2 * kTextMax + 16];
  char temp[2 * kTextMax + 32];
};

/* The temporary file's name: the target's, karvo's tag and six letters drawn from the monotonic
 * clock (no system call), drawn again while the name is taken. */
static void begin(struct replacement *r, const struct text *prefix, const char *name) {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static unsigned long sequence;
  join(r->target, prefix, name);
  size_t length = strlen(r->target);
  static const char tag[] = ".karvo-new-";
  memcpy(r->temp, r->target, length);
  memcpy(r->temp + length, tag, sizeof tag - 1);
  length += sizeof tag - 2; /* the six letters follow the tag, at length + 1 on */
  r->temp[length + 7] = '\0';
  r->fd = -1;
  for (int attempt = 0; attempt < 100 && r->fd < 0; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long bits = (unsigned long long)now.tv_nsec * 0x9E3779B97F4A7C15ull ^
                              (unsigned long long)now.tv_sec ^ ++sequence;
    for (int i = 1; i <= 6; ++i, bits /= 62) r->temp[length + i] = letters[bits % 62];
    r->fd = open(r->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (r->fd < 0 && errno != EEXIST) break;
  }
  if (r->fd < 0) fail(r->temp);
}

static void finish(struct replacement *r, const void *bytes, size_t size) {
  if (write(r->fd, bytes, size) != (ssize_t)size) fail("write");
  if (fsync(r->fd) != 0) fail("fsync");
  if (close(r->fd) != 0) fail("close");
}

static void commit(struct replacement *r) {
  if (rename(r->temp, r->target) != 0) fail("rename");
}

/* The board lock of a directory: its KARVO.LCK, created when missing, locked for writing; its
 * descriptor, which lets the lock go when closed. */
static int lock(const struct text *prefix) {
  char path[2 * kTextMax + 16];
  join(path, prefix, "KARVO.LCK");
  int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) fail(path);
  struct flock whole = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
  if (fcntl(fd, F_SETLKW, &whole) != 0) fail("fcntl");
  return fd;
}

/* A directory's entries made durable: the directory synced. */
static void sync_directory(const struct text *prefix) {
  char path[2 * kTextMax + 16];
  join(path, prefix, "");
  int fd = open(path[0] == '\0' ? "." : path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(path);
  if (fsync(fd) != 0) fail("fsync of a directory");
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

  /* The lock, then KARVO.DAT: the previous caller's three lines, then the current caller's. */
  const int data_lock = lock(&data_path);
  const int bulletin_lock = lock(&bulletin_path);
  static struct text last[3];
  struct text *last_lines[4] = {0, &last[0], &last[1], &last[2]};
  join(path, &data_path, "KARVO.DAT");
  fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    read_lines(fd, 3, last_lines);
    if (close(fd) != 0) fail("close");
  }
  static struct replacement store, plain, colour;
  static char stored[3 * (kTextMax + 2)];
  size_t stored_size = 0;
  const struct text *current[3] = {&name, &location, &node_text};
  for (int i = 0; i < 3; ++i) {
    memcpy(stored + stored_size, current[i]->bytes, current[i]->length);
    stored_size += current[i]->length;
    memcpy(stored + stored_size, "\r\n", 2);
    stored_size += 2;
  }
  begin(&store, &data_path, "KARVO.DAT");
  finish(&store, stored, stored_size);

  /* The bulletins, with the local time read once between their creation and their writing. */
  static unsigned char filler[kFillerMax];
  if (bbs_bytes > sizeof filler || clr_bytes > sizeof filler) fail("a bulletin's size");
  begin(&plain, &bulletin_path, "ALL.BBS");
  begin(&colour, &bulletin_path, "ALL.CLR");
  time_t now = time(NULL);
  struct tm local;
  if (localtime_r(&now, &local) == NULL) fail("localtime_r");
  finish(&plain, filler, bbs_bytes);
  finish(&colour, filler, clr_bytes);

  /* The commit: the three renames, then the two directories synced. */
  commit(&store);
  commit(&plain);
  commit(&colour);
  sync_directory(&data_path);
  sync_directory(&bulletin_path);
  if (close(data_lock) != 0 || close(bulletin_lock) != 0) fail("letting the locks go");

  /* The closing console text, in one write. */
  static char console[4096];
  if (console_bytes > sizeof console) fail("the console size");
  memset(console, local.tm_min < 60 ? '.' : ' ', console_bytes);
  if (console_bytes > 0) console[console_bytes - 1] = '\n';
  if (console_bytes > 0 && write(STDOUT_FILENO, console, console_bytes) != (ssize_t)console_bytes)
    fail("the console write");
  return 0;
}
