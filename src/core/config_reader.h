// The config file: for each position of the new bank, the source bank and
// the program number to take from it.
#ifndef FXBANK_CORE_CONFIG_READER_H_
#define FXBANK_CORE_CONFIG_READER_H_

#include <cstdint>
#include <string>

#include "core/bank_format.h"
#include "core/byte_reader.h"
#include "core/file_results.h"

// Reads the next entry of in: two words separated by whitespace of any
// kind, line ends included. The bank word, at most max_bank_word bytes, is
// read as sys::as_utf8 reads a name's bytes (on Windows: UTF-8 where it is,
// otherwise the ANSI code page), and must then be a valid bank name. The
// number word is an optional + or - and decimal digits, nothing else; its
// magnitude gives itself, or after a minus sign its negation modulo 2^32,
// and any magnitude above 2^32 - 1 gives 2^32 - 1. Only the two words, the
// whitespace before them and the one byte after each are read. fault, if
// given, tells why an entry cannot be parsed (none for the others).
ReadEntry read_entry(ByteReader& in, Entry& entry, EntryFault* fault = nullptr);

// An open config file, read entry by entry or line by line.
class ConfigFile {
 public:
  // Opens the config file at path, whatever it is, past a UTF-8 byte-order
  // mark at its start. utf16 if it starts with a UTF-16 one.
  ConfigRead open(const std::string& path);

  // As open, but only if it is a regular file, never waiting on what it
  // opens: anything else is cannot_open, and nothing of it is read.
  ConfigRead open_file(const std::string& path);

  ReadEntry read_entry(Entry& entry) { return ::read_entry(file_, entry); }

  // Reads the next line into line, without its line end; of a longer line,
  // only its first cap bytes are kept. False at the end of the data.
  bool read_line(std::string& line, std::size_t cap);

  void close() { file_.close(); }

 private:
  // Once the file is open: past its byte-order mark.
  ConfigRead started();

  FileReader file_;
};

#endif  // FXBANK_CORE_CONFIG_READER_H_
