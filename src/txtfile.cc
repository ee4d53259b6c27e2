/*
 * Loads a bank's txt lines, picks the program name out of one, and joins lines into file text
 * again.
 */
#include "txtfile.h"

#include "sys.h"
#include "text.h"

void read_txt_lines(ByteReader& in, TxtLines& lines, bool fold_crlf) {
  for (std::string& line : lines) {
    // read_line leaves the string empty at the end of the data; the newline keeps the rule that
    // txt_file_text relies on.
    if (read_line(in, line, any_length, fold_crlf) == Line::end) line = "\n";
  }
}

bool load_txt(const std::string& path, TxtLines& lines) {
  FileReader in;
  if (!in.open(path)) return false;
  read_txt_lines(in, lines, sys::folds_crlf);
  // Asked after reading, since missing lines are filled in without an error.
  return !in.failed();
}

// For "  C3 x,three" begin stops at 2 and end at 4, giving "C3".
std::string program_name(const std::string& line) {
  std::size_t begin = 0;
  while (begin < line.size() && is_space(line[begin])) ++begin;
  std::size_t end = begin;
  while (end < line.size() && !is_space(line[end]) && line[end] != ',') ++end;
  return line.substr(begin, end - begin);
}

std::string txt_file_text(const TxtLines& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // Drops the last byte unseen, so each line must end in its newline.
    text.append(line, 0, line.size() - 1);
    text += sys::line_end;
  }
  return text;
}
