/* alternate RUNS PREPARE CMD [ARG...] [-- CMD [ARG...]]...
 * Starts the commands in turn, RUNS times round, and prints the median wall
 * time of each, in microseconds, one line per command. The shell command
 * PREPARE runs before every start, outside the timing. Taking the commands in
 * turn, rather than all runs of one before the next as hyperfine does,
 * gives each the same share of a machine whose speed drifts. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: alternate RUNS PREPARE CMD [ARG...] [-- CMD [ARG...]]...\n");
    return 2;
  }
  const int runs = atoi(argv[1]);
  const char* prepare = argv[2];
  char** cmds[16];
  int n = 0;
  cmds[n++] = &argv[3];
  for (int i = 3; i < argc && n < 16; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      argv[i] = NULL;
      cmds[n++] = &argv[i + 1];
    }
  }
  double* times = malloc(sizeof(double) * (size_t)(runs * n));
  if (runs <= 0 || times == NULL) return 2;
  for (int r = 0; r < runs; ++r) {
    for (int c = 0; c < n; ++c) {
      if (system(prepare) != 0) return 1;
      const double t0 = now_us();
      const pid_t pid = fork();
      if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(cmds[c][0], cmds[c]);
        _exit(127);
      }
      int status;
      waitpid(pid, &status, 0);
      times[c * runs + r] = now_us() - t0;
    }
  }
  for (int c = 0; c < n; ++c) {
    qsort(times + c * runs, (size_t)runs, sizeof(double), by_value);
    printf("%.1f\n", times[c * runs + runs / 2]);
  }
  free(times);
  return 0;
}
