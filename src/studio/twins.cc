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

namespace {

// Writes each twin into its place in out, from the last place to the
// first, moving the text after each place along once: twins gives each
// group's twin, 0 for none.
void put_twins(std::string& out, const std::vector<TwinPlace>& places,
               const std::vector<unsigned>& twins) {
  const auto twin_text = [&twins](const TwinPlace& t, char* digits, std::size_t size) {
    const unsigned twin = twins[t.group];
    if (twin == 0) return std::string_view("null");
    char* const end = digits + size;
    char* p = end;
    for (unsigned v = twin; v != 0; v /= 10) *--p = static_cast<char>('0' + v % 10);
    return std::string_view(p, static_cast<std::size_t>(end - p));
  };
  char digits[16];
  std::size_t grown = 0;
  for (const TwinPlace& t : places) grown += twin_text(t, digits, sizeof digits).size();
  std::size_t from = out.size();
  out.resize(out.size() + grown);
  std::size_t to = out.size();
  for (auto t = places.rbegin(); t != places.rend(); ++t) {
    const std::size_t length = from - t->at;
    to -= length;
    std::memmove(&out[to], &out[t->at], length);
    const std::string_view text = twin_text(*t, digits, sizeof digits);
    to -= text.size();
    std::memcpy(&out[to], text.data(), text.size());
    from = t->at;
  }
}

}  // namespace

bool list_banks_with_twins(const std::string& folder, std::string& out,
                           const std::function<void(const ListedBank&)>& show) {
  struct Group {
    std::array<unsigned char, program_size> bytes;
    unsigned members;
    unsigned next;  // the next group of the same hash, or none
  };
  constexpr unsigned none = ~0u;
  std::vector<Group> groups;
  // The first group of each hash; the others are chained from it.
  std::unordered_map<std::uint64_t, unsigned> by_hash;
  std::vector<TwinPlace> places;
  // Lines that are not UTF-8, as UTF-8, for the call that shows them.
  TxtLines converted;
  const bool read = list_banks(folder, [&](const BankRecord& record) {
    ListedBank l{record, record.at_most, is_utf8(record.name), {}, {}, &out, &places};
    if (places.capacity() == 0) places.reserve(record.at_most * programs_per_bank);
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
      }
    }
    show(l);
  });
  if (!read) return false;
  std::vector<unsigned> twins;
  unsigned next = 0;
  twins.reserve(groups.size());
  for (const Group& g : groups) twins.push_back(g.members > 1 ? ++next : 0);
  put_twins(out, places, twins);
  return true;
}
