// The txt file of a bank: one line per program, starting with the
// program's name.
#ifndef FXBANK_CORE_TXT_FILE_H_
#define FXBANK_CORE_TXT_FILE_H_

#include <string>
#include <string_view>

#include "core/bank_format.h"
#include "core/byte_reader.h"
#include "core/file_results.h"

// Reads lines 1 to count of in into the first count entries of lines, past
// a UTF-8 byte-order mark at the start: each line whole, with its newline,
// and a newline added to a last line that lacks one. Lines that the data
// does not reach hold only a newline. Nothing after line count is read.
// fold_crlf: as read_line takes it. ok, utf16 or too_long.
TxtRead read_txt_lines(ByteReader& in, TxtLines& lines, unsigned count, bool fold_crlf);

// The program name of a txt line: its first word (leading whitespace
// skipped) up to its first comma, the whole word if it holds no comma, and
// empty if the line holds no word.
std::string program_name(const std::string& line);
// The same, as a part of line.
std::string_view program_name_in(std::string_view line);

// The line without its line end: a LF, and a CR before it.
std::string_view without_line_end(const std::string& line);

// Writes lines, in order, into one text with the system's line ends.
std::string txt_file_text(const TxtLines& lines);

#endif  // FXBANK_CORE_TXT_FILE_H_
