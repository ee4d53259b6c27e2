/*
 * Sends texts to the two standard streams through the sys layer, and turns what became of standard
 * output into the run's exit status.
 */
#include "console/printing.h"

#include <cstdarg>
#include <cstdio>

#include "sys/console.h"
#include "sys/files.h"

void start_console() { sys::start_run(); }

void print_out(const std::string& text) { sys::write_text(sys::Stream::out, text); }

void print_err(const std::string& text) { sys::write_text(sys::Stream::err, text); }

void flush_out() { (void)std::fflush(stdout); }

int fail(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, format);
  sys::write_format(sys::Stream::err, format, args);
  va_end(args);
  return 1;
}

int finish_output(int status, const char* text) {
  switch (sys::end_output()) {
    case sys::Output::written:
    case sys::Output::reader_gone:
      return status;
    // Lost output outweighs the status passed in: finish_output(2, text) gives 1 here, not 2.
    case sys::Output::failed:
      break;
  }
  print_err(text);
  return 1;
}

bool keeps_window_open(unsigned console_processes, bool output_is_console) {
  // A shell that started the program shares its console, so the count is then at least 2 and
  // nothing waits; 0 gives false too.
  return console_processes == 1 && output_is_console;
}

void hold_own_window() {
  if (!keeps_window_open(sys::console_processes(), sys::output_is_console())) return;
  print_out("\nPress a key to close this window.\n");
  sys::wait_for_key();
}
