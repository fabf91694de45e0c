/* Runs commands round by round and reports each one's wall time and peak resident memory.
 *
 * Usage: runner ROUNDS DIR PROGRAM [ARG...] [-- DIR PROGRAM [ARG...]]...
 *
 * Every round runs every command once, each in its own directory with standard input and output
 * on /dev/null; the order is reversed every other round, so that a drift of the machine falls on
 * all of them alike. The wall time of a run is taken from before the spawn to after the wait; the
 * peak resident set is the child's ru_maxrss. A run that does not exit with 0 stops everything.
 * One line per command on standard output:
 *   INDEX MEDIAN_US P10_US P90_US MIN_US PEAK_RSS_KIB
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

enum { kMaxCommands = 8 };

struct command {
  const char *dir;
  char **argv;
  long *micros;
  long peak_kib;
};

static long now_micros(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long)t.tv_sec * 1000000L + t.tv_nsec / 1000L;
}

static int compare_long(const void *a, const void *b) {
  long x = *(const long *)a, y = *(const long *)b;
  return (x > y) - (x < y);
}

static void run_once(struct command *c, int round, int null_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, null_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, c->dir);
  long start = now_micros();
  pid_t pid;
  int error = posix_spawn(&pid, c->argv[0], &actions, NULL, c->argv, environ);
  if (error != 0) {
    fprintf(stderr, "runner: cannot start %s: %s\n", c->argv[0], strerror(error));
    exit(1);
  }
  int status;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) != pid) {
    perror("runner: wait4");
    exit(1);
  }
  c->micros[round] = now_micros() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "runner: %s in %s ended with status %d\n", c->argv[0], c->dir, status);
    exit(1);
  }
  if (usage.ru_maxrss > c->peak_kib) c->peak_kib = usage.ru_maxrss;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: runner ROUNDS DIR PROGRAM [ARG...] [-- DIR PROGRAM [ARG...]]...\n");
    return 1;
  }
  int rounds = atoi(argv[1]);
  if (rounds < 1) rounds = 1;
  struct command commands[kMaxCommands];
  int count = 0;
  for (int i = 2; i < argc;) {
    if (count == kMaxCommands || i + 1 >= argc) {
      fprintf(stderr, "runner: each command needs a directory and a program; at most %d\n",
              kMaxCommands);
      return 1;
    }
    struct command *c = &commands[count++];
    c->dir = argv[i];
    c->argv = &argv[i + 1];
    c->peak_kib = 0;
    c->micros = calloc((size_t)rounds, sizeof *c->micros);
    int end = i + 1;
    while (end < argc && strcmp(argv[end], "--") != 0) ++end;
    argv[end < argc ? end : argc] = NULL;
    i = end + 1;
  }
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    perror("runner: /dev/null");
    return 1;
  }
  /* One run of each first, to warm the caches and leave every board in its steady state. */
  for (int k = 0; k < count; ++k) run_once(&commands[k], 0, null_fd);
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < count; ++k) {
      int which = round % 2 == 0 ? k : count - 1 - k;
      run_once(&commands[which], round, null_fd);
    }
  }
  for (int k = 0; k < count; ++k) {
    long *m = commands[k].micros;
    qsort(m, (size_t)rounds, sizeof *m, compare_long);
    long median = rounds % 2 ? m[rounds / 2] : (m[rounds / 2 - 1] + m[rounds / 2]) / 2;
    printf("%d %ld %ld %ld %ld %ld\n", k, median, m[rounds / 10], m[rounds - 1 - rounds / 10], m[0],
           commands[k].peak_kib);
  }
  return 0;
}
