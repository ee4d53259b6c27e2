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
#include "core/text_rules.h"
#include "core/txt_file.h"
#include "sys/files.h"

namespace {

// Reads the files of the bank bank.name in folder. False if it has
// neither file, so that a listing can pass the folder by.
bool read_files(const std::string& folder, BankRecord& bank) {
  bank.problem = BankRecord::none;
  bank.bin_read = BinRead::ok;
  bank.txt_read = TxtRead{};
  const BankPaths at = bank_paths_in(folder, bank.name);
  // The path that a problem's text shows, formed only for a bank that has one.
  const auto problem = [&](BankRecord::Problem p, std::string BankPaths::*path) {
    bank.problem = p;
    bank.path = bank_paths(bank.name).*path;
    return true;
  };
  bank.bin_read = read_bin_file(at.bin, bank.bin, Opening::regular_file);
  if (bank.bin_read == BinRead::missing) {
    // With no bin file, a txt file still makes the folder a bank.
    const TxtRead txt = read_txt_file(at.txt, bank.lines, programs_per_bank, Opening::regular_file);
    if (txt.result == TxtRead::missing) return false;
    if (txt.result == TxtRead::no_descriptor) {
      bank.txt_read = txt;
      return problem(BankRecord::txt_unread, &BankPaths::txt);
    }
    return problem(BankRecord::bin_unread, &BankPaths::bin);
  }
  // A folder that cannot be searched hides whether its files are there.
  if (bank.bin_read == BinRead::cannot_open && !sys::exists(at.bin))
    return problem(BankRecord::cannot_enter, &BankPaths::folder);
  if (bank.bin_read != BinRead::ok) return problem(BankRecord::bin_unread, &BankPaths::bin);
  bank.txt_read = read_txt_file(at.txt, bank.lines, programs_per_bank, Opening::regular_file);
  if (bank.txt_read.result != TxtRead::ok) return problem(BankRecord::txt_unread, &BankPaths::txt);
  return true;
}

}  // namespace

std::string_view BankRecord::line_text(unsigned k) const { return without_line_end(lines[k]); }

namespace {

// The names that a listing of folder looks at, in its order: false with
// listed saying why if the folder could not be read.
bool listed_names(const std::string& folder, std::vector<std::string>& names, Listed& listed) {
  bool no_descriptor = false;
  if (!sys::list_subfolders(folder_or_here(folder), names, no_descriptor)) {
    listed.result = no_descriptor ? Listed::no_descriptor : Listed::unreadable;
    return false;
  }
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return !valid_bank_name(name); }),
              names.end());
  sort_for_listing(names);
  return true;
}

// Shows bank, read with found its result: false if the listing stops
// there, with listed saying why.
bool show_read(BankRecord& bank, bool found, const std::function<void(const BankRecord&)>& show,
               Listed& listed) {
  if (!found) return true;
  // The banks after it would meet the same.
  if (out_of_descriptors(bank)) {
    listed.result = Listed::no_descriptor;
    listed.path = std::move(bank.path);
    return false;
  }
  show(bank);
  return true;
}

}  // namespace

Listed list_banks(const std::string& folder, const std::function<void(const BankRecord&)>& show) {
  std::vector<std::string> names;
  Listed listed;
  if (!listed_names(folder, names, listed)) return listed;
  BankRecord bank;
  bank.at_most = names.size();
  for (std::string& name : names) {
    bank.name = std::move(name);
    if (!show_read(bank, read_files(folder, bank), show, listed)) return listed;
  }
  return listed;
}

Listed list_banks(const std::string& folder, const std::function<void(const BankRecord&)>& show,
                  const ReadBanks& read_banks) {
  // Enough banks a batch that its readers seldom wait on one another, few
  // enough that a batch's records stay small (some 5 KiB each).
  constexpr std::size_t batch_size = 256;
  std::vector<std::string> names;
  Listed listed;
  if (!listed_names(folder, names, listed)) return listed;
  std::vector<BankRecord> batch(std::min(names.size(), batch_size));
  std::vector<char> found(batch.size());
  for (std::size_t first = 0; first < names.size(); first += batch.size()) {
    const std::size_t count = std::min(batch.size(), names.size() - first);
    for (std::size_t i = 0; i < count; ++i) {
      batch[i].name = std::move(names[first + i]);
      batch[i].at_most = names.size();
    }
    read_banks(count, [&](std::size_t i) { found[i] = read_files(folder, batch[i]) ? 1 : 0; });
    for (std::size_t i = 0; i < count; ++i) {
      if (!show_read(batch[i], found[i] != 0, show, listed)) return listed;
    }
  }
  return listed;
}

bool out_of_descriptors(const BankState& bank) {
  return bank.bin_read == BinRead::no_descriptor || bank.txt_read.result == TxtRead::no_descriptor;
}

void read_bank(const std::string& folder, const std::string& name, BankRecord& bank) {
  bank.name = name;
  bank.bin_read = BinRead::ok;
  bank.txt_read = TxtRead{};
  bank.path.clear();
  bank.name_fault = bank_name_fault(name);
  if (bank.name_fault.kind != NameFault::none) {
    bank.problem = BankRecord::name_refused;
  } else if (!sys::is_folder(in_folder(folder, name))) {
    bank.problem = BankRecord::no_bank;
  } else if (!read_files(folder, bank)) {
    bank.problem = BankRecord::bin_unread;
    bank.path = bank_paths(name).bin;
  }
}
