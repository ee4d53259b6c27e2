// Fuzzes the txt line reader against a plain model: a UTF-16 byte-order
// mark first refuses the file; a UTF-8 one is skipped; entry n is line n of
// the data with its newline (less the CR of a CR LF when folding), a
// newline added where the data ends without one, and a lone newline where
// the data has no line n; a line of more than max_line bytes, a CR kept
// before its newline not counted, is refused.
// The first input byte sets how many bytes each read of the source hands
// over, the second whether CR LF is folded and how many lines are read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/txt_file.h"
#include "string_reader.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunk = data[0] == 0 ? static_cast<std::size_t>(-1) : data[0];
  const bool fold = (data[1] & 1) != 0;
  const unsigned count = 1 + (data[1] >> 1) % programs_per_bank;
  std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  StringReader in(text, chunk);
  TxtLines lines;
  const TxtRead got = read_txt_lines(in, lines, count, fold);

  if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) {
    check(got.result == TxtRead::utf16);
    return 0;
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::size_t at = 0;
  for (unsigned n = 0; n < count; ++n) {
    std::string want;
    bool nl_found = false;
    if (at < text.size()) {
      const std::size_t nl = text.find('\n', at);
      nl_found = nl != std::string::npos;
      const std::size_t end = nl == std::string::npos ? text.size() : nl;
      want = text.substr(at, end - at);
      if (fold && nl != std::string::npos && !want.empty() && want.back() == '\r') want.pop_back();
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    // A CR kept right before the newline does not count toward the bound.
    const bool kept_cr = !fold && nl_found && !want.empty() && want.back() == '\r';
    if (want.size() - (kept_cr ? 1 : 0) > max_line) {
      check(got.result == TxtRead::too_long && got.line == n + 1);
      return 0;
    }
    // Exactly one newline, at the end.
    check(lines[n] == want + "\n");
  }
  check(got.result == TxtRead::ok);
  return 0;
}
