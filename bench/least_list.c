/* The least a listing of every bank of the working folder has to do, and
 * nothing else: read the folder, sort the names with A to Z folded, and for
 * each folder open, read 4096 bytes of and close its bin file and its txt
 * file, then print the txt file's eight lines as fxbank-list does. No
 * checks of names or files, no bounds, no texts for damaged banks. A
 * reference for what a listing itself costs on this machine. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct name {
  char key[16];
  char name[16];
};

static int before(const void* a, const void* b) {
  const struct name* x = a;
  const struct name* y = b;
  const int k = strcmp(x->key, y->key);
  return k != 0 ? k : strcmp(x->name, y->name);
}

static char buf[4097];

int main(void) {
  DIR* dir = opendir(".");
  if (dir == NULL) return 1;
  size_t n = 0, cap = 1024;
  struct name* names = malloc(cap * sizeof *names);
  for (struct dirent* e = readdir(dir); e != NULL; e = readdir(dir)) {
    if (e->d_type != DT_DIR || e->d_name[0] == '.' || strlen(e->d_name) > 9) continue;
    if (n == cap) names = realloc(names, (cap *= 2) * sizeof *names);
    strcpy(names[n].name, e->d_name);
    for (size_t i = 0;; ++i) {
      const char c = e->d_name[i];
      names[n].key[i] = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
      if (c == 0) break;
    }
    ++n;
  }
  closedir(dir);
  qsort(names, n, sizeof *names, before);
  char path[64];
  for (size_t b = 0; b < n; ++b) {
    const char* name = names[b].name;
    snprintf(path, sizeof path, "%s/%s.bin", name, name);
    int fd = open(path, O_RDONLY);
    if (fd >= 0) {
      if (read(fd, buf, 4096) < 0) buf[0] = 0;
      close(fd);
    }
    snprintf(path, sizeof path, "%s/%s.txt", name, name);
    fd = open(path, O_RDONLY);
    ssize_t got = 0;
    if (fd >= 0) {
      got = read(fd, buf, 4096);
      close(fd);
    }
    buf[got > 0 ? got : 0] = 0;
    const char* line = buf;
    for (int p = 1; p <= 8; ++p) {
      const char* end = strchr(line, '\n');
      const int len = end != NULL ? (int)(end - line) : (int)strlen(line);
      if (len > 0)
        printf("%-9s %d  %.*s\n", name, p, len, line);
      else
        printf("%-9s %d\n", name, p);
      line = end != NULL ? end + 1 : line + len;
    }
  }
  return 0;
}
