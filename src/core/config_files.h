// The config files of a banks folder, for fxbank-studio: which there are,
// what one holds, entry by entry, and the writing of a new one. Every file
// read here is opened once, only if it is a regular file, and read from
// that descriptor, so that no FIFO or device can hold a caller up.
#ifndef FXBANK_CORE_CONFIG_FILES_H_
#define FXBANK_CORE_CONFIG_FILES_H_

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/bank_format.h"
#include "core/file_results.h"

// The configs of folder (empty: the working folder): the names before
// ".cfg" of its regular files (or links to one), that ending in any letter case where the system's
// names ignore it and exactly ".cfg" elsewhere, where the name can be a
// bank's and is UTF-8; in the order of a listing. False if folder cannot
// be read.
bool list_configs(const std::string& folder, std::vector<std::string>& names);

// The file name of the config of name: NAME.cfg.
std::string config_file_name(const std::string& name);

// True if a config can name bank as a source: one word, a bank's name.
bool fits_a_config(const std::string& bank);

// One entry of a config as read for a user to see: with illegal_number,
// entry holds the bank and the number, which is no program's; with
// cannot_parse, this entry or one before it cannot be parsed.
struct ConfigEntry {
  ReadEntry read = ReadEntry::cannot_parse;
  Entry entry;
};
using ConfigEntries = std::array<ConfigEntry, programs_per_bank>;

// Reads the config NAME.cfg of folder as fxbank would: every entry that
// can be read is given, one with an illegal number too, and reading stops
// at the first entry that cannot be parsed. cannot_open also for anything
// there that is no regular file.
ConfigRead read_config(const std::string& folder, const std::string& name, ConfigEntries& entries);

// One place of a config as read for the page, line by line: read and
// entry as ConfigEntry's. With cannot_parse, line is the line of the file
// that the entry starts on, counted from 1, and words are that line's
// words from where the entry starts (the first two: the bank word, then
// the number word), read as a bank word is (on Windows: UTF-8 where it
// is, otherwise the ANSI code page), and fault says why.
struct ConfigLine {
  ReadEntry read = ReadEntry::cannot_parse;
  Entry entry;
  unsigned line = 0;
  EntryFault fault = EntryFault::none;
  std::vector<std::string> words;
};
// The eight places, of which those past the config's last entry are unset.
using ConfigLines = std::array<std::optional<ConfigLine>, programs_per_bank>;

// Reads the config NAME.cfg of folder line by line, for the page: the
// entries of a line, one after the other, as fxbank reads them. An entry
// that cannot be parsed takes its place with the rest of its line, and
// the next entry starts on the next line. So one faulty line marks its own
// place alone, where fxbank stops at it. Lines that hold only whitespace
// hold no entry, and an entry never spans a line end (fxbank's can). Of a
// line, only its first 4 KiB are read. cannot_open as read_config.
ConfigRead read_config_lines(const std::string& folder, const std::string& name,
                             ConfigLines& places);

enum class ConfigThere {
  none,           // nothing is at NAME.cfg
  same,           // a config of exactly these entries: banks and program numbers
  other,          // anything else: other entries, fewer, or no config file that reads
  not_a_file,     // something that is no regular file, nor a link to one
  no_descriptor,  // a file there, which the system had no descriptor left to read
};

// What is at NAME.cfg in folder, told against entries.
ConfigThere config_there(const std::string& folder, const std::string& name,
                         const Entries& entries);

// Writes the new config NAME.cfg in folder: one entry a line, with the
// system's line ends, durably as bank files are written (a temporary name,
// a sync, a move that never replaces, a sync of folder). taken if anything
// is at NAME.cfg, which is then left as it is; on every failure nothing of
// the new config is left.
WriteNew write_config(const std::string& folder, const std::string& name, const Entries& entries);

#endif  // FXBANK_CORE_CONFIG_FILES_H_
