#include "console.h"

#include <cstdarg>
#include <cstdio>

int fail(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  (void)std::fflush(stdout);
  va_list args;
  va_start(args, format);
  (void)std::vfprintf(stderr, format, args);
  va_end(args);
  return 1;
}

std::string shown(const std::string& name) { return name; }
