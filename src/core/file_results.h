// What reading and writing each of fxbank's files gives: one result for
// each, made where the file is read or written and carried as it is, in a
// build's outcome or a listing's record, to where it is worded
// (core/messages.cc). A text is chosen by a switch that lists every value,
// so that a new value is named by the compiler wherever it has no text yet.
#ifndef FXBANK_CORE_FILE_RESULTS_H_
#define FXBANK_CORE_FILE_RESULTS_H_

// Reading a bank's bin file.
enum class BinRead {
  ok,
  missing,        // nothing is there, where only a regular file is opened
  cannot_open,    // it cannot be opened or read, or is no regular file where it must be one
  short_read,     // it holds fewer than bank_size bytes
  no_descriptor,  // the system had no descriptor left to open it: nothing is said of the file
};

// Reading a bank's txt file, and for too_long the line (from 1) that holds
// more than max_line bytes.
struct TxtRead {
  enum Result {
    ok,
    missing,        // nothing is there, where only a regular file is opened
    cannot_open,    // it cannot be opened or read, or is no regular file where it must be one
    utf16,          // it starts with a UTF-16 byte-order mark
    too_long,       // line
    no_descriptor,  // the system had no descriptor left to open it: nothing is said of the file
  } result = ok;
  unsigned line = 0;
};

// Opening a config file.
enum class ConfigRead {
  ok,
  cannot_open,    // also anything there that is no regular file, where it must be one
  utf16,          // it starts with a UTF-16 byte-order mark
  no_descriptor,  // the system had no descriptor left to open it: nothing is said of the file
};

// Reading one entry of a config.
enum class ReadEntry {
  ok,
  cannot_parse,    // the data ended, or a word is not what it must be
  illegal_number,  // a number was read, but it is 0 or past the last program
};

// Why an entry cannot be parsed.
enum class EntryFault {
  none,
  ended,         // the data ends before the entry
  bank_name,     // the bank word is no bank's name: too long, or the name rule refuses it
  no_number,     // the data ends after the bank word
  not_a_number,  // the number word is not an optional sign and decimal digits
};

// Writing a new bank's two files.
enum class WriteBank {
  ok,
  bin_cannot_create,
  bin_write_failed,
  bin_exists,
  txt_cannot_create,
  txt_write_failed,
  txt_exists,
  folder_unreadable,  // a folder to sync could not be opened
  no_descriptor,      // the system had no descriptor left to make a file or open a folder
};

// Writing one new file, a config.
enum class WriteNew {
  done,
  taken,  // something is there under its name, which is left as it is
  cannot_create,
  write_failed,
  no_descriptor,  // the system had no descriptor left to make it
};

#endif  // FXBANK_CORE_FILE_RESULTS_H_
