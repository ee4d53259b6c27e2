#include "core/listing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/bank_files.h"
#include "core/name_rule.h"
#include "sys/files.h"
#include "sys/studio.h"
#include "core/text_rules.h"
#include "core/txt_file.h"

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
  bank.at_most = names.size();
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

namespace {

// A hash of a program's bytes: four independent lanes of 64-bit words, so
// that the multiplications overlap.
std::uint64_t program_hash(const unsigned char* p) {
  constexpr std::uint64_t k1 = 0x9E3779B185EBCA87u;
  constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4Fu;
  std::uint64_t lane[4] = {k1, k2, k1 ^ k2, k1 + k2};
  for (std::size_t at = 0; at < program_size; at += 32) {
    for (std::size_t i = 0; i < 4; ++i) {
      std::uint64_t w;
      std::memcpy(&w, p + at + i * 8, sizeof w);
      lane[i] += w * k2;
      lane[i] = ((lane[i] << 31) | (lane[i] >> 33)) * k1;
    }
  }
  std::uint64_t h = lane[0] ^ (lane[1] * k1) ^ (lane[2] * k2) ^ ((lane[3] << 29) | (lane[3] >> 35));
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  return h;
}

}  // namespace

bool list_banks_with_twins(const std::string& folder,
                           const std::function<void(const ListedBank&)>& show,
                           std::vector<unsigned>& twins) {
  twins.clear();
  struct Group {
    std::array<unsigned char, program_size> bytes;
    unsigned members;
    unsigned next;  // the next group of the same hash, or none
  };
  constexpr unsigned none = ~0u;
  std::vector<Group> groups;
  // The first group of each hash; the others are chained from it.
  std::unordered_map<std::uint64_t, unsigned> by_hash;
  // Lines that are not UTF-8, as UTF-8, for the call that shows them.
  TxtLines converted;
  const bool read = list_banks(folder, [&](const BankRecord& record) {
    ListedBank l{record, record.at_most, is_utf8(record.name), {}, {}, {}};
    if (l.pickable && record.problem == BankRecord::none) {
      for (unsigned n = 0; n < programs_per_bank; ++n) {
        const unsigned char* program = record.bin.data() + n * program_size;
        const auto found = by_hash.emplace(program_hash(program), none);
        unsigned* link = &found.first->second;
        while (*link != none && std::memcmp(groups[*link].bytes.data(), program, program_size) != 0)
          link = &groups[*link].next;
        if (*link == none) {
          *link = static_cast<unsigned>(groups.size());
          groups.push_back({{}, 0, none});
          std::memcpy(groups.back().bytes.data(), program, program_size);
        }
        ++groups[*link].members;
        l.group[n] = *link;
        const std::string_view line = without_line_end(record.lines[n]);
        if (is_utf8(line)) {
          l.lines[n] = line;
        } else {
          converted[n] = sys::legacy_to_utf8(std::string(line));
          l.lines[n] = converted[n];
        }
        l.names[n] = program_name_in(l.lines[n]);
      }
    }
    show(l);
  });
  if (!read) return false;
  unsigned next = 0;
  twins.reserve(groups.size());
  for (const Group& g : groups) twins.push_back(g.members > 1 ? ++next : 0);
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
