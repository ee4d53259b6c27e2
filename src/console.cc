#include "console.h"

#include <cstdarg>
#include <cstdio>

#include "sys.h"
#include "text.h"

void start_console() { sys::start_run(); }

std::vector<std::string> command_line(int argc, char** argv) { return sys::arguments(argc, argv); }

void print_out(const std::string& text) { sys::write_text(sys::Stream::out, text); }

void print_err(const std::string& text) { sys::write_text(sys::Stream::err, text); }

std::string shown_padded(const std::string& name, std::size_t width) {
  return padded(shown(name), width);
}

void flush_out() { (void)std::fflush(stdout); }

void printf_out(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, format);
  sys::write_format(sys::Stream::out, format, args);
  va_end(args);
}

int fail(const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  va_list args;
  va_start(args, format);
  sys::write_format(sys::Stream::err, format, args);
  va_end(args);
  return 1;
}

// Control characters would reach the terminal as commands (ESC sequences
// move the cursor, set the title, clear the screen), and a zero byte would
// cut the text short: each becomes '?'. They are the C0 controls, DEL, and
// the C1 controls in their UTF-8 form, C2 80 to C2 9F, one '?' for the pair.
// They are judged after the conversion to UTF-8, so that a byte that the
// ANSI code page reads as a C1 control shows as '?' too.
std::string shown(const std::string& name) {
  if (sys::reads_ansi && !is_utf8(name)) return shown(sys::as_utf8(name));
  bool plain = true;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    plain = plain && b >= 0x20 && b != 0x7F && b != 0xC2;
  }
  if (plain) return name;
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      out.push_back('?');
    } else if (c == 0xC2 && i + 1 < name.size() &&
               (static_cast<unsigned char>(name[i + 1]) & 0xE0) == 0x80) {
      out.push_back('?');
      ++i;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

bool keeps_window_open(unsigned console_processes, bool output_is_console) {
  return console_processes == 1 && output_is_console;
}

void hold_own_window() {
  if (!keeps_window_open(sys::console_processes(), sys::output_is_console())) return;
  print_out("\nPress a key to close this window.\n");
  sys::wait_for_key();
}
