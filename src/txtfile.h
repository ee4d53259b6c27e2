// The txt file of a bank: one line per program, starting with the
// program's name.
#ifndef FXBANK_TXTFILE_H_
#define FXBANK_TXTFILE_H_

#include <string>

#include "bank.h"
#include "reader.h"

// Reads the first lines of in into lines: each whole, with its newline, and
// a newline added to a last line that lacks one. Lines that the data does
// not reach hold only a newline. fold_crlf: as read_line takes it.
void read_txt_lines(ByteReader& in, TxtLines& lines, bool fold_crlf);

// Reads the txt file at path into lines as read_txt_lines does, with the
// system's line ends. False if it cannot be opened or read.
bool load_txt(const std::string& path, TxtLines& lines);

// The program name of a txt line: its first word (leading whitespace
// skipped) up to its first comma, the whole word if it holds no comma, and
// empty if the line holds no word.
std::string program_name(const std::string& line);

// Writes lines, in order, into one text with the system's line ends.
std::string txt_file_text(const TxtLines& lines);

#endif  // FXBANK_TXTFILE_H_
