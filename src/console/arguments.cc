/*
 * Turns typed operands into what the programs work on. Patterns are first replaced by the names
 * they match, and an operand is then cut after its last separator into a folder, kept as typed,
 * and a last part read as a config file or a bank. That reading depends on which files and folders
 * exist, not on the text alone. missing_config_slip takes the result of build_argument once the
 * config file could not be opened.
 */
#include "console/arguments.h"

#include <string_view>
#include <utility>

#include "core/bank_files.h"
#include "core/name_rule.h"
#include "core/text_rules.h"
#include "sys/files.h"

namespace {

char folded(char c, bool ignore_case) { return ignore_case ? ascii_lower(c) : c; }

// True if s ends in ext, A to Z counted as a to z.
bool ends_in(const std::string& s, const std::string& ext) {
  return s.size() >= ext.size() &&
         equal_ignoring_ascii_case(std::string_view(s).substr(s.size() - ext.size()), ext);
}

// Where the character that starts at i ends: a UTF-8 lead byte and the
// continuation bytes after it count as one.
std::size_t next_char(const std::string& s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

bool has_pattern(const std::string& part) { return part.find_first_of("*?") != std::string::npos; }

// The folder that a typed folder part names, for reading it: without its
// separator at the end, unless that is all of it (the root).
std::string folder_to_read(const std::string& folder) {
  if (folder.empty()) return ".";
  // MIX/ is read as MIX, but / and C:/ stay whole: C: alone would mean the drive's current folder.
  if (folder.size() > 1 && sys::is_separator(folder.back()) &&
      !sys::is_separator(folder[folder.size() - 2]) && folder[folder.size() - 2] != ':')
    return folder.substr(0, folder.size() - 1);
  return folder;
}

}  // namespace

bool matches_pattern(const std::string& pattern, const std::string& name, bool ignore_case) {
  if (!name.empty() && name[0] == '.' && (pattern.empty() || pattern[0] != '.')) return false;
  // The usual walk: on a mismatch, the last '*' takes one character more.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // The star starts out matching nothing; star and star_n mark where to resume, in pattern and
      // name, if that fails.
      star = ++p;
      star_n = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = next_char(name, n);
    } else if (p < pattern.size() &&
               folded(pattern[p], ignore_case) == folded(name[n], ignore_case)) {
      ++p;
      ++n;
    } else if (star != std::string::npos) {
      p = star;
      // For *ab against aab, the first a matches and then b meets a; the star takes that first a,
      // and ab matches the rest. Whole characters are taken, so that ? is not tried in the middle
      // of one.
      n = star_n = next_char(name, star_n);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<Operand> expand_patterns(const std::vector<std::string>& operands) {
  std::vector<Operand> out;
  std::vector<std::string> names;
  for (const std::string& operand : operands) {
    const std::size_t cut = sys::folder_part(operand);
    const std::string pattern = operand.substr(cut);
    if (!has_pattern(pattern)) {
      out.push_back({operand, false});
      continue;
    }
    const std::string folder = operand.substr(0, cut);
    std::vector<std::string> found;
    if (sys::list_folder(folder_to_read(folder), names)) {
      for (std::string& name : names) {
        if (matches_pattern(pattern, name, sys::names_ignore_case))
          found.push_back(std::move(name));
      }
    }
    if (found.empty()) {
      out.push_back({operand, true});
      continue;
    }
    // Each pattern's matches are sorted apart, which keeps the operands in typed order; a name
    // that two patterns match comes out twice.
    sort_for_listing(found);
    for (const std::string& name : found) out.push_back({folder + name, false});
  }
  return out;
}

BuildArgument build_argument(const std::string& operand) {
  BuildArgument arg;
  const std::size_t cut = sys::folder_part(operand);
  arg.folder = operand.substr(0, cut);
  const std::string last = operand.substr(cut);
  // Tested before plain .txt, which MIX.cfg.txt ends in as well. Cutting 8 characters gives the
  // name MIX, cutting 4 the config MIX.cfg.
  if (ends_in(last, ".cfg.txt")) {
    const std::string stem = last.substr(0, last.size() - 8);
    if (valid_bank_name(stem) && fit_for_a_new_bank(stem) && sys::exists(operand) &&
        !sys::is_folder(operand)) {
      arg.kind = BuildArgument::config_with_txt;
      arg.name = stem;
      arg.config = last.substr(0, last.size() - 4);
      return arg;
    }
  }
  // Only a folder typed with its separator is caught here; a plain MIX goes on as a bank name even
  // where a folder MIX exists.
  if (last.empty() && !operand.empty() && sys::is_folder(operand)) {
    arg.kind = BuildArgument::not_a_config;
    return arg;
  }
  // Such a file must exist: otherwise NEW.txt is taken as a name, with the config NEW.txt.cfg.
  if ((ends_in(last, ".bin") || ends_in(last, ".txt")) && sys::exists(operand) &&
      !sys::is_folder(operand)) {
    arg.kind = BuildArgument::not_a_config;
    return arg;
  }
  if (ends_in(last, ".cfg")) {
    arg.name = last.substr(0, last.size() - 4);
    arg.config = last;
  } else {
    arg.name = last;
    arg.config = last + ".cfg";
  }
  return arg;
}

BuildArgument::Kind missing_config_slip(const std::string& operand, const BuildArgument& arg,
                                        std::string& file) {
  const std::string with_txt = arg.config + ".txt";
  if (sys::exists(in_folder(arg.folder, with_txt)) &&
      !sys::is_folder(in_folder(arg.folder, with_txt))) {
    file = arg.folder + with_txt;
    return BuildArgument::config_with_txt;
  }
  if (!ends_in(operand, ".cfg") && sys::is_folder(operand)) return BuildArgument::not_a_config;
  return BuildArgument::build;
}

BankArgument bank_argument(const std::string& operand) {
  std::string path = operand;
  while (path.size() > 1 && sys::is_separator(path.back())) path.pop_back();
  const std::size_t cut = sys::folder_part(path);
  BankArgument arg{path.substr(0, cut), path.substr(cut)};
  if (cut == 0 || !(ends_in(arg.name, ".bin") || ends_in(arg.name, ".txt"))) return arg;
  // NAME/NAME.bin or NAME/NAME.txt: the bank NAME, in the folder above.
  const std::string stem = arg.name.substr(0, arg.name.size() - 4);
  // banks/MIX/MIX.bin has the folder banks/MIX/, which loses its separator and is cut again into
  // banks/ and MIX. As MIX equals the file's stem, the bank MIX in banks/ is returned;
  // banks/OLD/MIX.bin keeps its first reading.
  std::string above = arg.folder;
  while (!above.empty() && sys::is_separator(above.back())) above.pop_back();
  const std::size_t above_cut = sys::folder_part(above);
  const std::string bank = above.substr(above_cut);
  const bool same = sys::names_ignore_case ? equal_ignoring_ascii_case(bank, stem) : bank == stem;
  if (!same) return arg;
  return {above.substr(0, above_cut), bank};
}
