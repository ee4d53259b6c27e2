#include "library.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bankfiles.h"
#include "bankname.h"
#include "sys_files.h"
#include "sys_studio.h"
#include "text.h"
#include "txtfile.h"

namespace {

// Reads the files of the bank bank.name in folder. False if it has
// neither file, so that a listing can pass the folder by.
bool read_files(const std::string& folder, BankRecord& bank) {
  bank.problem = BankRecord::none;
  bank.line = 0;
  const BankPaths at = bank_paths_in(folder, bank.name);
  // The path that a problem's text shows, formed only for a bank that has one.
  const auto problem = [&](BankRecord::Problem p, std::string BankPaths::*path) {
    bank.problem = p;
    bank.path = bank_paths(bank.name).*path;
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
      return problem(BankRecord::bin_cannot_open, &BankPaths::bin);
    }
    case BankFile::cannot_open:
      // A folder that cannot be searched hides whether its files are there.
      if (!sys::exists(at.bin)) return problem(BankRecord::cannot_enter, &BankPaths::folder);
      return problem(BankRecord::bin_cannot_open, &BankPaths::bin);
    case BankFile::short_read:
    case BankFile::utf16:
    case BankFile::too_long:
      return problem(BankRecord::bin_short, &BankPaths::bin);
  }
  switch (read_txt_file(at.txt, bank.lines, bank.line)) {
    case BankFile::ok:
      return true;
    case BankFile::missing:
    case BankFile::cannot_open:
    case BankFile::short_read:
      return problem(BankRecord::txt_cannot_open, &BankPaths::txt);
    case BankFile::utf16:
      return problem(BankRecord::txt_utf16, &BankPaths::txt);
    case BankFile::too_long:
      break;
  }
  return problem(BankRecord::txt_too_long, &BankPaths::txt);
}

}  // namespace

bool list_banks(const std::string& folder, const std::function<void(const BankRecord&)>& show) {
  std::vector<std::string> names;
  if (!sys::list_subfolders(folder.empty() ? std::string(".") : folder, names)) return false;
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return !valid_bank_name(name); }),
              names.end());
  sort_for_listing(names);
  BankRecord bank;
  for (std::string& name : names) {
    bank.name = std::move(name);
    if (read_files(folder, bank)) show(bank);
  }
  return true;
}

void read_bank(const std::string& folder, const std::string& name, BankRecord& bank) {
  bank.name = name;
  bank.line = 0;
  bank.path.clear();
  bank.name_fault = bank_name_fault(name);
  if (bank.name_fault.kind != NameFault::none) {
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

// What the stamp needs beside the listing's own.

namespace {

// The stamp from the times and sizes themselves: a look at every bank.
std::string walked_stamp(const std::string& folder) {
  // FNV-1a over every time, size and name, in the order of the listing.
  std::uint64_t hash = 14695981039346656037u;
  const auto mix = [&hash](std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) hash = (hash ^ (v & 0xffu)) * 1099511628211u;
  };
  const std::string at = folder.empty() ? std::string(".") : folder;
  std::uint64_t time = 0;
  std::uint64_t size = 0;
  sys::stamp_of(at, time, size);
  mix(time);
  std::vector<std::string> names;
  if (sys::list_subfolders(at, names)) {
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (!valid_bank_name(name)) continue;
      for (const char c : name) mix(static_cast<unsigned char>(c));
      sys::stamp_of(in_folder(folder, name), time, size);
      mix(time);
      const BankPaths p = bank_paths_in(folder, name);
      for (const std::string* file : {&p.bin, &p.txt}) {
        sys::stamp_of(*file, time, size);
        mix(time);
        mix(size);
      }
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = digits[hash & 0xfu];
  return out;
}

}  // namespace

// The folder's stamp is walked again only when its watch tells a change;
// one watch per folder asked, for the life of the process.
std::string library_stamp(const std::string& folder) {
  struct Watched {
    std::unique_ptr<sys::FolderWatch> watch;
    std::string stamp;
  };
  static std::mutex lock;
  static std::map<std::string, Watched> folders;
  const std::lock_guard<std::mutex> hold(lock);
  Watched& w = folders[folder];
  if (w.watch == nullptr) w.watch = std::make_unique<sys::FolderWatch>(folder);
  if (w.watch->changed() || w.stamp.empty()) w.stamp = walked_stamp(folder);
  return w.stamp;
}
