#include "studio/twins.h"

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
#include "core/text_rules.h"
#include "core/txt_file.h"
#include "sys/files.h"
#include "sys/studio.h"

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
        // link may lie in groups, which the push below can move: the group's
        // number is taken before it.
        unsigned group = *link;
        if (group == none) {
          group = static_cast<unsigned>(groups.size());
          *link = group;
          groups.push_back({{}, 0, none});
          std::memcpy(groups.back().bytes.data(), program, program_size);
        }
        ++groups[group].members;
        l.group[n] = group;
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
