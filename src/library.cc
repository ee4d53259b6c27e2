#include "library.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bankfiles.h"
#include "bankname.h"
#include "sys.h"
#include "text.h"
#include "txtfile.h"

namespace {

// Reads the files of the bank bank.name in folder. False if it has
// neither file, so that a listing can pass the folder by.
bool read_files(const std::string& folder, BankRecord& bank) {
  bank.problem = BankRecord::none;
  bank.line = 0;
  const BankPaths shown_paths = bank_paths(bank.name);
  const BankPaths at = bank_paths_in(folder, bank.name);
  const auto problem = [&](BankRecord::Problem p, const std::string& path) {
    bank.problem = p;
    bank.path = path;
    return true;
  };
  switch (read_bin_file(at.bin, bank.bin)) {
    case BankFile::ok:
      break;
    case BankFile::missing: {
      // With no bin file, a txt file still makes the folder a bank.
      TxtLines& lines = bank.lines;
      unsigned line = 0;
      if (read_txt_file(at.txt, lines, line) == BankFile::missing) return false;
      return problem(BankRecord::bin_cannot_open, shown_paths.bin);
    }
    case BankFile::cannot_open:
      // A folder that cannot be searched hides whether its files are there.
      if (!sys::exists(at.bin)) return problem(BankRecord::cannot_enter, shown_paths.folder);
      return problem(BankRecord::bin_cannot_open, shown_paths.bin);
    case BankFile::short_read:
    case BankFile::utf16:
    case BankFile::too_long:
      return problem(BankRecord::bin_short, shown_paths.bin);
  }
  switch (read_txt_file(at.txt, bank.lines, bank.line)) {
    case BankFile::ok:
      return true;
    case BankFile::missing:
    case BankFile::cannot_open:
    case BankFile::short_read:
      return problem(BankRecord::txt_cannot_open, shown_paths.txt);
    case BankFile::utf16:
      return problem(BankRecord::txt_utf16, shown_paths.txt);
    case BankFile::too_long:
      break;
  }
  return problem(BankRecord::txt_too_long, shown_paths.txt);
}

// A bank name's key in the order of a listing: A to Z as a to z.
std::string order_key(const std::string& name) {
  std::string key = name;
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace

bool list_banks(const std::string& folder, const std::function<void(const BankRecord&)>& show) {
  std::vector<std::string> names;
  if (!sys::list_subfolders(folder.empty() ? std::string(".") : folder, names)) return false;
  // Each key is folded once, not at every comparison.
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) {
    if (valid_bank_name(name)) keyed.emplace_back(order_key(name), std::move(name));
  }
  std::sort(keyed.begin(), keyed.end());
  BankRecord bank;
  for (auto& k : keyed) {
    bank.name = std::move(k.second);
    if (read_files(folder, bank)) show(bank);
  }
  return true;
}

void read_bank(const std::string& folder, const std::string& name, BankRecord& bank) {
  bank.name = name;
  bank.line = 0;
  bank.path.clear();
  if (!valid_bank_name(name)) {
    bank.problem = BankRecord::name_refused;
  } else if (!sys::is_folder(in_folder(folder, name))) {
    bank.problem = BankRecord::no_bank;
  } else if (!read_files(folder, bank)) {
    bank.problem = BankRecord::bin_cannot_open;
    bank.path = bank_paths(name).bin;
  }
}

bool list_banks_with_twins(const std::string& folder, std::vector<ListedBank>& banks) {
  banks.clear();
  struct Group {
    std::string bytes;
    unsigned members = 0;
    unsigned twin = 0;
  };
  std::vector<Group> groups;
  std::unordered_multimap<std::size_t, unsigned> by_hash;
  // Each program's group, until the groups are numbered.
  std::vector<std::array<unsigned, programs_per_bank>> group_of;
  const bool read = list_banks(folder, [&](const BankRecord& record) {
    banks.emplace_back();
    group_of.emplace_back();
    ListedBank& l = banks.back();
    l.state = record;
    l.pickable = is_utf8(record.name);
    if (!l.pickable || record.problem != BankRecord::none) return;
    for (unsigned n = 0; n < programs_per_bank; ++n) {
      const std::string_view program(
          reinterpret_cast<const char*>(record.bin.data()) + n * program_size, program_size);
      const std::size_t hash = std::hash<std::string_view>{}(program);
      auto g = static_cast<unsigned>(groups.size());
      const auto range = by_hash.equal_range(hash);
      for (auto it = range.first; it != range.second; ++it) {
        if (groups[it->second].bytes == program) g = it->second;
      }
      if (g == groups.size()) {
        groups.push_back({std::string(program), 0, 0});
        by_hash.emplace(hash, g);
      }
      ++groups[g].members;
      group_of.back()[n] = g;
      const std::string line(without_line_end(record.lines[n]));
      l.lines[n] = is_utf8(line) ? line : sys::legacy_to_utf8(line);
      l.names[n] = program_name(l.lines[n]);
    }
  });
  if (!read) return false;
  unsigned next = 0;
  for (std::size_t i = 0; i < banks.size(); ++i) {
    ListedBank& l = banks[i];
    if (!l.pickable || l.state.problem != BankRecord::none) continue;
    for (unsigned n = 0; n < programs_per_bank; ++n) {
      Group& g = groups[group_of[i][n]];
      if (g.members > 1 && g.twin == 0) g.twin = ++next;
      l.twin[n] = g.twin;
    }
  }
  return true;
}
