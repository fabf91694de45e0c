/* How long a board takes to drain: the same runs started all at once and one after another.
 *
 * Usage: drain ROUNDS PROGRAM [ARG...] -- DIR...
 *
 * Every round runs PROGRAM once in each DIR twice over: "together", every run spawned back to
 * back and then all waited for, and "in turn", each run spawned and waited for before the next.
 * Both start the same processes the same way (posix_spawn, standard input and output on
 * /dev/null), so they differ only in how the runs overlap. A drain is timed from before the first
 * spawn to after the last wait; the two alternate, the order reversed every other round, after
 * one warm-up of each. A run that does not exit with 0 stops everything. Two lines on standard
 * output:
 *   together MEDIAN_US P10_US P90_US
 *   in-turn MEDIAN_US P10_US P90_US
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

static long now_micros(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long)t.tv_sec * 1000000L + t.tv_nsec / 1000L;
}

static int compare_long(const void *a, const void *b) {
  long x = *(const long *)a, y = *(const long *)b;
  return (x > y) - (x < y);
}

static char **program;
static int null_fd;

static pid_t spawn_in(const char *dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, null_fd, STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, dir);
  pid_t pid;
  int error = posix_spawn(&pid, program[0], &actions, NULL, program, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    fprintf(stderr, "drain: cannot start %s: %s\n", program[0], strerror(error));
    exit(1);
  }
  return pid;
}

static void wait_for(pid_t pid, const char *dir) {
  int status;
  if (waitpid(pid, &status, 0) != pid) {
    perror("drain: waitpid");
    exit(1);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "drain: %s in %s ended with status %d\n", program[0], dir, status);
    exit(1);
  }
}

static long together(char **dirs, int count, pid_t *pids) {
  long start = now_micros();
  for (int i = 0; i < count; ++i) pids[i] = spawn_in(dirs[i]);
  for (int i = 0; i < count; ++i) wait_for(pids[i], dirs[i]);
  return now_micros() - start;
}

static long in_turn(char **dirs, int count) {
  long start = now_micros();
  for (int i = 0; i < count; ++i) wait_for(spawn_in(dirs[i]), dirs[i]);
  return now_micros() - start;
}

static void report(const char *name, long *m, int rounds) {
  qsort(m, (size_t)rounds, sizeof *m, compare_long);
  long median = rounds % 2 ? m[rounds / 2] : (m[rounds / 2 - 1] + m[rounds / 2]) / 2;
  printf("%s %ld %ld %ld\n", name, median, m[rounds / 10], m[rounds - 1 - rounds / 10]);
}

int main(int argc, char **argv) {
  int split = 2;
  while (split < argc && strcmp(argv[split], "--") != 0) ++split;
  if (argc < 3 || split == 2 || split + 1 >= argc) {
    fprintf(stderr, "usage: drain ROUNDS PROGRAM [ARG...] -- DIR...\n");
    return 1;
  }
  int rounds = atoi(argv[1]);
  if (rounds < 1) rounds = 1;
  argv[split] = NULL;
  program = &argv[2];
  char **dirs = &argv[split + 1];
  int count = argc - split - 1;
  null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null_fd < 0) {
    perror("drain: /dev/null");
    return 1;
  }
  pid_t *pids = calloc((size_t)count, sizeof *pids);
  long *at_once = calloc((size_t)rounds, sizeof *at_once);
  long *one_by_one = calloc((size_t)rounds, sizeof *one_by_one);
  if (pids == NULL || at_once == NULL || one_by_one == NULL) return 1;
  together(dirs, count, pids);
  in_turn(dirs, count);
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      at_once[round] = together(dirs, count, pids);
      one_by_one[round] = in_turn(dirs, count);
    } else {
      one_by_one[round] = in_turn(dirs, count);
      at_once[round] = together(dirs, count, pids);
    }
  }
  report("together", at_once, rounds);
  report("in-turn", one_by_one, rounds);
  return 0;
}
