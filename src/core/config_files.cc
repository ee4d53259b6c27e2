/*
 * Lists, reads, compares and writes the configs of a folder. Two readers share read_entry's
 * parsing: read_config runs through the file as one stream and stops at the first entry that
 * cannot be parsed, while read_config_lines parses line by line and carries on after a bad one.
 * config_there builds on read_config to tell whether a file matches given entries, and
 * write_config produces text that these readers take back.
 */
#include "core/config_files.h"

#include <algorithm>
#include <utility>

#include "core/bank_files.h"
#include "core/config_reader.h"
#include "core/name_rule.h"
#include "core/text_rules.h"
#include "sys/files.h"

namespace {

// True if ext is ".cfg" as the system's names match it.
bool config_extension(const std::string& ext) {
  return ext == ".cfg" || (sys::names_ignore_case && equal_ignoring_ascii_case(ext, ".cfg"));
}

// A line's bytes, read as a file's.
class LineReader : public ByteReader {
 public:
  explicit LineReader(std::string line) : line_(std::move(line)) {}

 protected:
  long fill(char* dst, std::size_t cap) override {
    // Once the line is used up n is 0, which ByteReader takes as the end of the data, so no entry
    // can run on into the next line.
    const std::size_t n = std::min(cap, line_.size() - off_);
    line_.copy(dst, n, off_);
    off_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string line_;
  std::size_t off_ = 0;
};

// The words of line from at on, in the order they stand.
std::vector<std::string> words_of(const std::string& line, std::size_t at) {
  std::vector<std::string> words;
  while (at < line.size()) {
    while (at < line.size() && is_space(static_cast<unsigned char>(line[at]))) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(static_cast<unsigned char>(line[at]))) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// Where the word after the two from at on starts in line, or its end.
std::size_t past_two_words(const std::string& line, std::size_t at) {
  // Splits at the same whitespace as read_entry, so it lands where that entry ended: in "ONE 1 TWO
  // 2", from 0 it returns 5, just after the 1.
  for (int word = 0; word < 2; ++word) {
    while (at < line.size() && is_space(static_cast<unsigned char>(line[at]))) ++at;
    while (at < line.size() && !is_space(static_cast<unsigned char>(line[at]))) ++at;
  }
  return at;
}

}  // namespace

std::string config_file_name(const std::string& name) { return name + ".cfg"; }

bool fits_a_config(const std::string& bank) { return valid_bank_name(bank); }

bool list_configs(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  std::vector<std::string> files;
  if (!sys::list_folder(folder_or_here(folder), files)) return false;
  for (const std::string& f : files) {
    // Five characters are ".cfg" and at least one before it. The size test must come first, since
    // size() - 4 would wrap round on a shorter name and substr would throw.
    if (f.size() < 5 || !config_extension(f.substr(f.size() - 4))) continue;
    std::string stem = f.substr(0, f.size() - 4);
    // The system is asked about the file last, only for names that have passed both text tests.
    if (valid_bank_name(stem) && is_utf8(stem) && sys::is_file(in_folder(folder, f)))
      names.push_back(std::move(stem));
  }
  std::sort(names.begin(), names.end(), listed_before);
  return true;
}

ConfigRead read_config(const std::string& folder, const std::string& name, ConfigEntries& entries) {
  // A fresh ConfigEntry says cannot_parse, so the places after an early stop already hold the
  // right result.
  entries = ConfigEntries{};
  ConfigFile file;
  const ConfigRead opened = file.open_file(in_folder(folder, config_file_name(name)));
  if (opened != ConfigRead::ok) return opened;
  for (ConfigEntry& e : entries) {
    e.read = file.read_entry(e.entry);
    if (e.read == ReadEntry::cannot_parse) {
      // The bank word may have been stored before the number word failed; clearing keeps half an
      // entry from being shown.
      e.entry = Entry{};
      break;
    }
  }
  return ConfigRead::ok;
}

ConfigRead read_config_lines(const std::string& folder, const std::string& name,
                             ConfigLines& places) {
  places = ConfigLines{};
  ConfigFile file;
  const ConfigRead opened = file.open_file(in_folder(folder, config_file_name(name)));
  if (opened != ConfigRead::ok) return opened;
  constexpr std::size_t line_cap = 4096;
  std::size_t k = 0;
  std::string line;
  // Blank lines count in number too, so it stays the line of the file. With eight places filled, k
  // ends the loop before another line is read.
  for (unsigned number = 1; k < places.size() && file.read_line(line, line_cap); ++number) {
    std::size_t at = 0;
    while (k < places.size()) {
      ConfigLine place;
      // Each entry gets a reader of its own over the rest of the line, because read_entry does not
      // tell how far it read; at keeps that position in the whole line.
      LineReader in(line.substr(at));
      place.read = read_entry(in, place.entry, &place.fault);
      // Only whitespace was left, so no place is used up and the next line is read.
      if (place.fault == EntryFault::ended) break;
      // For "ONE 1 TWO x", the first place gets ONE and 1, the second gets the fault with the
      // words TWO and x, and the next line starts at the third place.
      if (place.read == ReadEntry::cannot_parse) {
        place.entry = Entry{};
        place.line = number;
        place.words = words_of(line, at);
        // Words are converted one at a time after the split, as read_entry does with the bank
        // word.
        if (sys::reads_ansi) {
          for (std::string& w : place.words) w = sys::as_utf8(w);
        }
        places[k++] = std::move(place);
        break;
      }
      // An illegal number comes here as well: both of its words were read whole, so the next entry
      // on the line can still be found.
      places[k++] = std::move(place);
      at = past_two_words(line, at);
    }
  }
  return ConfigRead::ok;
}

ConfigThere config_there(const std::string& folder, const std::string& name,
                         const Entries& entries) {
  const std::string path = in_folder(folder, config_file_name(name));
  if (!sys::exists(path)) return ConfigThere::none;
  if (!sys::is_file(path)) return ConfigThere::not_a_file;
  ConfigEntries there;
  const ConfigRead read_there = read_config(folder, name, there);
  // Told apart from other because a lack of descriptors says nothing about what the file holds.
  if (read_there == ConfigRead::no_descriptor) return ConfigThere::no_descriptor;
  if (read_there != ConfigRead::ok) return ConfigThere::other;
  Entries read;
  for (unsigned k = 0; k < programs_per_bank; ++k) {
    // A config of fewer than eight entries ends here too, its missing places being cannot_parse.
    if (there[k].read != ReadEntry::ok) return ConfigThere::other;
    read[k] = there[k].entry;
  }
  return same_entries(read, entries) ? ConfigThere::same : ConfigThere::other;
}

WriteNew write_config(const std::string& folder, const std::string& name, const Entries& entries) {
  std::string text;
  // Each bank must be a valid bank name, since the space after it is what ends the word when the
  // line is read back.
  for (const Entry& e : entries) text += e.bank + " " + std::to_string(e.program) + sys::line_end;
  return write_new_file(in_folder(folder, config_file_name(name)), text, folder);
}
