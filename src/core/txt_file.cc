/*
 * Reads the lines of a bank's txt file, picks names out of them and joins them again. After an ok
 * result, each line that read_txt_lines filled ends in a newline, and txt_file_text relies on that
 * when it swaps the last byte for the system's line end.
 */
#include "core/txt_file.h"

#include "core/text_rules.h"
#include "sys/files.h"

TxtRead read_txt_lines(ByteReader& in, TxtLines& lines, unsigned count, bool fold_crlf) {
  if (read_text_start(in) == Encoding::utf16) return {TxtRead::utf16, 0};
  for (unsigned n = 0; n < count && n < lines.size(); ++n) {
    switch (read_line(in, lines[n], max_line, fold_crlf)) {
      case Line::ok:
        break;
      case Line::end:
        lines[n] = "\n";
        break;
      case Line::too_long:
        // n counts from 0 but the reported line from 1; the entries after it keep their old
        // contents.
        return {TxtRead::too_long, n + 1};
    }
  }
  return {};
}

std::string program_name(const std::string& line) { return std::string(program_name_in(line)); }

// The result points into line and must not outlive it. From " Hall, big" it is "Hall".
std::string_view program_name_in(std::string_view line) {
  std::size_t begin = 0;
  while (begin < line.size() && is_space(line[begin])) ++begin;
  std::size_t end = begin;
  while (end < line.size() && !is_space(line[end]) && line[end] != ',') ++end;
  return line.substr(begin, end - begin);
}

std::string_view without_line_end(const std::string& line) {
  std::size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') {
    --end;
    if (end > 0 && line[end - 1] == '\r') --end;
  }
  return std::string_view(line.data(), end);
}

std::string txt_file_text(const TxtLines& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text.append(line, 0, line.size() - 1);
    text += sys::line_end;
  }
  return text;
}
