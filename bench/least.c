/* The least a build of the example bank MYBANK has to ask of the system, and
 * nothing else: the same file operations as fxbank makes, syncs included, without its
 * checks, its parsing or its texts. A reference for what the file operations
 * themselves cost on this machine.
 *   least TXT_BYTES OUT_BYTES
 * TXT_BYTES is the size of the new txt file and OUT_BYTES that of fxbank's
 * output, as bench/run.sh measures them on a real build. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

static char buf[8192];

static void take(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd >= 0) {
    if (read(fd, buf, sizeof buf) < 0) buf[0] = 0;
    close(fd);
  }
}

static void put(const char* tmp, const char* path, size_t n) {
  int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    if (write(fd, buf, n) < 0 || fsync(fd) != 0) buf[0] = 0;
    close(fd);
  }
  renameat2(AT_FDCWD, tmp, AT_FDCWD, path, RENAME_NOREPLACE);
}

static void sync_folder(const char* path) {
  int fd = open(path, O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    if (fsync(fd) != 0) buf[0] = 0;
    close(fd);
  }
}

int main(int argc, char** argv) {
  static const char* banks[8] = {"ROOMS", "ROOMS", "DELAYS", "DELAYS",
                                 "MODS",  "MODS",  "DELAYS", "ROOMS"};
  struct stat st;
  char path[64];
  if (argc != 3) return 2;
  const size_t txt_bytes = strtoul(argv[1], NULL, 10);
  const size_t out_bytes = strtoul(argv[2], NULL, 10);
  if (txt_bytes > sizeof buf || out_bytes > sizeof buf) return 2;
  take("MYBANK.cfg");
  mkdir("MYBANK", 0777);
  lstat("MYBANK/MYBANK.bin", &st);
  lstat("MYBANK/MYBANK.txt", &st);
  for (int k = 0; k < 8; ++k) {
    snprintf(path, sizeof path, "%s/%s.bin", banks[k], banks[k]);
    take(path);
    snprintf(path, sizeof path, "%s/%s.txt", banks[k], banks[k]);
    take(path);
  }
  put("MYBANK/MYBANK.bin.tmp", "MYBANK/MYBANK.bin", 4096);
  put("MYBANK/MYBANK.txt.tmp", "MYBANK/MYBANK.txt", txt_bytes);
  sync_folder("MYBANK");
  sync_folder(".");
  if (write(1, buf, out_bytes) < 0) return 1;
  return 0;
}
