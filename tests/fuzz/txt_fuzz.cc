// Fuzzes the txt line reader against a plain model: entry n is line n of
// the data with its newline, a newline added where the data ends without
// one, and a lone newline where the data has no line n. The first byte of
// the input sets how many bytes each read of the source hands over.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "string_reader.h"
#include "txtfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] == 0 ? static_cast<std::size_t>(-1) : data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  StringReader in(text, chunk);
  TxtLines lines;
  read_txt_lines(in, lines, false);

  std::size_t at = 0;
  for (const std::string& line : lines) {
    // Exactly one newline, at the end.
    if (line.empty() || line.find('\n') != line.size() - 1) std::abort();
    std::string want = "\n";
    if (at < text.size()) {
      const std::size_t nl = text.find('\n', at);
      const std::size_t end = nl == std::string::npos ? text.size() : nl;
      want = text.substr(at, end - at) + "\n";
      at = nl == std::string::npos ? text.size() : nl + 1;
    }
    if (line != want) std::abort();
  }
  return 0;
}
