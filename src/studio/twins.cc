#include "studio/twins.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bank_files.h"
#include "core/name_rule.h"
#include "core/text_rules.h"
#include "core/txt_file.h"
#include "studio/side_by_side.h"
#include "sys/files.h"
#include "sys/studio.h"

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

namespace {

// Writes each twin into its place in text, from the last place to the
// first, moving the text after each place along once: twins gives each
// group's twin, 0 for none.
void put_twins(const TwinText& text, const std::vector<unsigned>& twins) {
  std::string& out = *text.out;
  const std::vector<TwinPlace>& places = text.places;
  const auto twin_text = [&twins, &text](const TwinPlace& t, char* digits, std::size_t size) {
    const unsigned twin = twins[t.group];
    if (twin == 0) return text.none;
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
    const std::string_view twin = twin_text(*t, digits, sizeof digits);
    to -= twin.size();
    std::memcpy(&out[to], twin.data(), twin.size());
    from = t->at;
  }
}

}  // namespace

namespace {

// The groups of programs of the same bytes, and each program's group.
class Groups {
 public:
  Groups(const std::string& folder, ProgramHash hash) : folder_(folder), hash_(hash) {}

  // The hashes of the programs of bank, and a start on fetching where the
  // table holds each, so that the fetches overlap.
  void hash_programs(const BankRecord& bank, std::uint64_t (&hashes)[programs_per_bank]) {
    if (slots_.empty()) {
      groups_.reserve(bank.at_most * programs_per_bank);
      holders_.reserve(bank.at_most);
    }
    if ((used_ + programs_per_bank) * 3 > slots_.size() * 2) grow(bank.at_most * programs_per_bank);
    for (unsigned n = 0; n < programs_per_bank; ++n) {
      hashes[n] = hash_(bank.bin.data() + n * program_size);
#if defined(__GNUC__) || defined(__clang__)
      __builtin_prefetch(&slots_[static_cast<std::size_t>(hashes[n]) & (slots_.size() - 1)]);
#endif
    }
  }

  // The group of program n of bank, of hash h, which a new group holds if
  // no group has its bytes.
  unsigned group_of(const BankRecord& bank, unsigned n, std::uint64_t h) {
    const unsigned char* program = bank.bin.data() + n * program_size;
    unsigned* link = &first_of(h, bank.at_most * programs_per_bank);
    while (*link != none && !same(groups_[*link], h, bank, program)) link = &groups_[*link].next;
    // link may lie in groups_, which the push below can move: the group's
    // number is taken before it.
    unsigned group = *link;
    if (group == none) {
      group = static_cast<unsigned>(groups_.size());
      *link = group;
      if (holders_.empty() || holders_.back() != bank.name) holders_.push_back(bank.name);
      groups_.push_back({nullptr, h, static_cast<unsigned>(holders_.size() - 1), n, 0, none});
    }
    ++groups_[group].members;
    return group;
  }

  // Each group's twin: its number among the groups of two or more, from 1
  // in the order in which they first appear, or 0.
  std::vector<unsigned> twins() const {
    std::vector<unsigned> out;
    unsigned next = 0;
    out.reserve(groups_.size());
    for (const Group& g : groups_) out.push_back(g.members > 1 ? ++next : 0);
    return out;
  }

 private:
  using Bytes = std::array<unsigned char, program_size>;
  struct Group {
    std::unique_ptr<Bytes> bytes;  // held from the first time a hash meets it
    std::uint64_t hash;
    unsigned holder;   // the bank of its first program, in holders_
    unsigned program;  // and that program's number, from 0
    unsigned members;
    unsigned next;  // the next group of the same hash, or none
  };
  static constexpr unsigned none = ~0u;

  // The first group of hash h, or none, in a table of open addressing
  // that is never more than two thirds full: room is made for expected
  // programs at first, and twice as much whenever it is that full. Small,
  // so that it stays in the cache: a slot holds a tag of the hash (its high
  // 32 bits), and the group's own hash is asked only where the tag meets.
  unsigned& first_of(std::uint64_t h, std::size_t expected) {
    if ((used_ + 1) * 3 > slots_.size() * 2) grow(expected);
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t at = static_cast<std::size_t>(h) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.first == none) {
        slot.tag = tag;
        ++used_;
        return slot.first;
      }
      if (slot.tag == tag && groups_[slot.first].hash == h) return slot.first;
    }
  }

  void grow(std::size_t expected) {
    std::size_t size = 16;
    while (size * 2 < expected * 3 || size < (used_ + 1) * 3) size *= 2;
    std::vector<Slot> old(size, Slot{0, none});
    old.swap(slots_);
    const std::size_t mask = size - 1;
    for (const Slot& slot : old) {
      if (slot.first == none) continue;
      std::size_t at = static_cast<std::size_t>(groups_[slot.first].hash) & mask;
      while (slots_[at].first != none) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  // True if program of bank, of hash h, has the bytes of group g. The
  // group's bytes are held the first time they are wanted: from bank itself
  // if the group began in it, or else read again from the file of its first
  // program; a file that no longer holds them there matches nothing.
  bool same(Group& g, std::uint64_t h, const BankRecord& bank, const unsigned char* program) {
    if (g.bytes == nullptr && !hold(g, h, bank)) return false;
    return std::memcmp(g.bytes->data(), program, program_size) == 0;
  }

  bool hold(Group& g, std::uint64_t h, const BankRecord& bank) {
    const unsigned char* first = bank.bin.data() + g.program * program_size;
    if (g.holder + 1 != holders_.size() || holders_.back() != bank.name) {
      const BankPaths at = bank_paths_in(folder_, holders_[g.holder]);
      if (read_bin_file(at.bin, reread_, Opening::regular_file) != BinRead::ok) return false;
      first = reread_.data() + g.program * program_size;
      if (hash_(first) != h) return false;
    }
    g.bytes = std::make_unique<Bytes>();
    std::memcpy(g.bytes->data(), first, program_size);
    return true;
  }

  const std::string& folder_;
  const ProgramHash hash_;
  std::vector<Group> groups_;
  // The first group of each hash; the others are chained from it.
  struct Slot {
    std::uint32_t tag;
    unsigned first;  // none where the slot is free
  };
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  // The names of the banks whose programs began groups.
  std::vector<std::string> holders_;
  BankBuffer reread_{};
};

}  // namespace

Listed list_banks_with_twins(const std::string& folder, std::string& out,
                             const std::function<void(const ListedBank&)>& show) {
  return list_banks_with_twins(folder, out, {}, show, program_hash);
}

Listed list_banks_with_twins(const std::string& folder, std::string& out,
                             const std::vector<std::pair<std::string*, std::string_view>>& texts,
                             const std::function<void(const ListedBank&)>& show) {
  return list_banks_with_twins(folder, out, texts, show, program_hash);
}

Listed list_banks_with_twins(const std::string& folder, std::string& out,
                             const std::function<void(const ListedBank&)>& show, ProgramHash hash) {
  return list_banks_with_twins(folder, out, {}, show, hash);
}

Listed list_banks_with_twins(const std::string& folder, std::string& out,
                             const std::vector<std::pair<std::string*, std::string_view>>& texts,
                             const std::function<void(const ListedBank&)>& show, ProgramHash hash) {
  Groups groups(folder, hash);
  std::vector<TwinText> all;
  all.reserve(texts.size() + 1);
  all.push_back({&out, "null", {}});
  for (const auto& t : texts) all.push_back({t.first, t.second, {}});
  // Lines that are not UTF-8, as UTF-8, for the call that shows them.
  TxtLines converted;
  // The banks are read side by side, and shown here one by one.
  const unsigned helpers = reading_helpers();
  const ReadBanks read_banks = [helpers](std::size_t count,
                                         const std::function<void(std::size_t)>& read) {
    side_by_side(count, helpers, read);
  };
  const auto show_bank = [&](const BankRecord& record) {
    ListedBank l{record, record.at_most, is_utf8(record.name), {}, {}, all};
    if (all[0].places.capacity() == 0) {
      for (TwinText& t : all) t.places.reserve(record.at_most * programs_per_bank);
    }
    if (l.pickable && record.problem == BankRecord::none) {
      std::uint64_t hashes[programs_per_bank];
      groups.hash_programs(record, hashes);
      for (unsigned n = 0; n < programs_per_bank; ++n) {
        l.group[n] = groups.group_of(record, n, hashes[n]);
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
  };
  Listed listed = list_banks(folder, show_bank, read_banks);
  if (listed.result != Listed::done) return listed;
  const std::vector<unsigned> twins = groups.twins();
  for (const TwinText& t : all) put_twins(t, twins);
  return listed;
}
