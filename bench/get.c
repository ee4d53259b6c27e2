/* get PORT TOKEN PATH: the least client of fxbank-studio's API, for
 * bench/studio.sh: one GET to 127.0.0.1:PORT with the Host and the token
 * that the API asks for, the answer read to its end (the server closes
 * the connection) and written to standard output, headers and all. Built
 * static, as fxbank-list is, so that its start costs what a small program's
 * does and the figure is the request's. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: get PORT TOKEN PATH\n");
    return 2;
  }
  const int port = atoi(argv[1]);
  char request[1024];
  const int n = snprintf(request, sizeof request,
                         "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nX-Fxbank-Token: %s\r\n\r\n",
                         argv[3], port, argv[2]);
  if (n <= 0 || n >= (int)sizeof request) return 2;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons((unsigned short)port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, (struct sockaddr*)&addr, sizeof addr) != 0) return 1;
  if (write(fd, request, (size_t)n) != n) return 1;
  static char buf[1 << 16];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) {
    if (write(1, buf, (size_t)got) != got) return 1;
  }
  return got < 0;
}
