/*
 * Builds a new bank out of eight programs picked from existing banks, gathering everything in
 * memory before either file of the new bank is written. build_bank checks the name, opens the
 * config and makes the folder, then collect fills a bank buffer and the txt lines one position at
 * a time. Only a complete collection reaches write_bank. The first failure ends the build and
 * comes back as a BuildOutcome, while progress goes to the BuildReport along the way.
 */
#include "build.h"

#include <cstdint>
#include <cstring>

#include "bank.h"
#include "bankfiles.h"
#include "bankname.h"
#include "config.h"
#include "sys_files.h"
#include "txtfile.h"

namespace {

// A program number as the signed 32-bit value that its bits stand for.
int as_signed(std::uint32_t n) {
  // Subtracting before negating keeps each step within int: 0xFFFFFFFF gives -0 - 1 = -1, and
  // 0x80000000 gives -2147483647 - 1, the lowest int.
  return n <= 0x7FFFFFFFu ? static_cast<int>(n) : -static_cast<int>(0xFFFFFFFFu - n) - 1;
}

BuildOutcome failed(Built result, std::string path = std::string()) {
  BuildOutcome o;
  o.result = result;
  o.path = std::move(path);
  return o;
}

// The eight programs and their lines, collected from the banks that the
// config names; created, or the failure that stopped the collecting.
BuildOutcome collect(const std::string& folder, ConfigFile& config, BuildReport& report,
                     BankBuffer& bank, TxtLines& lines) {
  BankBuffer source{};
  TxtLines source_lines;
  for (unsigned k = 1; k <= programs_per_bank; ++k) {
    Entry entry;
    BuildOutcome o;
    // Only the two config failures below carry this position; the others start afresh from
    // failed() and name a file instead.
    o.position = k;
    switch (config.read_entry(entry)) {
      case ReadEntry::ok:
        break;
      case ReadEntry::cannot_parse:
        o.result = Built::entry_cannot_parse;
        return o;
      case ReadEntry::illegal_number:
        o.result = Built::illegal_number;
        o.number = as_signed(entry.program);
        return o;
    }
    const std::uint32_t p = entry.program;
    // These paths leave out folder, which is joined on just for opening, so a failure shows the
    // path relative to it.
    const BankPaths in = bank_paths(entry.bank);
    switch (load_bin(in_folder(folder, in.bin), source)) {
      case LoadBin::ok:
        break;
      case LoadBin::cannot_open:
        return failed(Built::source_bin_cannot_open, in.bin);
      case LoadBin::short_read:
        return failed(Built::source_bin_short, in.bin);
    }
    // Both numbers count from 1: with k = 3 and p = 5, the program at 4 * program_size in source
    // lands at 2 * program_size in bank. read_entry has refused a p outside 1 to 8, which keeps
    // the copy inside source.
    std::memcpy(bank.data() + (k - 1) * program_size, source.data() + (p - 1) * program_size,
                program_size);
    const TxtRead txt = load_txt(in_folder(folder, in.txt), source_lines, p);
    switch (txt.result) {
      case TxtRead::ok:
        break;
      case TxtRead::cannot_open:
        return failed(Built::source_txt_cannot_open, in.txt);
      case TxtRead::utf16:
        return failed(Built::source_txt_utf16, in.txt);
      case TxtRead::too_long:
        o = failed(Built::source_txt_too_long, in.txt);
        o.line = txt.line;
        return o;
    }
    // Has to come before the move below, which takes the text out of source_lines.
    report.position(k, program_name(source_lines[p - 1]), entry.bank);
    lines[k - 1] = std::move(source_lines[p - 1]);
  }
  return {};
}

}  // namespace

BuildOutcome build_bank(const std::string& folder, const std::string& name,
                        const std::string& config_name, BuildReport& report) {
  if (name.empty()) return failed(Built::name_missing);
  if (too_long_for_a_bank(name)) return failed(Built::name_too_long);
  const NameFault fault = name_fault(name, NameUse::new_bank);
  if (fault.kind != NameFault::none) {
    BuildOutcome o = failed(Built::name_refused);
    o.name_fault = fault;
    return o;
  }
  report.creating(name);

  ConfigFile config;
  // Opened before the folder is made, so a config that cannot be used leaves no new folder behind.
  switch (config.open(in_folder(folder, config_name))) {
    case ConfigFile::ok:
      break;
    case ConfigFile::cannot_open:
      return failed(Built::config_cannot_open);
    case ConfigFile::utf16:
      return failed(Built::config_utf16);
  }
  const BankPaths shown_paths = bank_paths(name);
  const BankPaths out = bank_paths_in(folder, name);
  const sys::MakeFolder made = sys::make_folder(out.folder);
  if (made == sys::MakeFolder::failed) return failed(Built::folder_failed);
  // A folder that was already there is accepted, but not one holding either file. Checking here
  // spares the collecting; write_bank still reports the same two cases, since a file can appear in
  // the meantime.
  if (sys::exists(out.bin)) return failed(Built::bin_exists, shown_paths.bin);
  if (sys::exists(out.txt)) return failed(Built::txt_exists, shown_paths.txt);

  report.collecting();
  BankBuffer bank{};
  TxtLines lines;
  BuildOutcome collected = collect(folder, config, report, bank, lines);
  if (collected.result != Built::created) return collected;
  config.close();
  report.writing();

  // The folder that holds the bank's is synced where this build made it.
  const std::string parent =
      made == sys::MakeFolder::made ? (folder.empty() ? std::string(".") : folder) : std::string();
  std::string unreadable;
  switch (write_bank(out, bank, lines, parent, unreadable)) {
    case WriteBank::ok:
      return {};
    case WriteBank::bin_cannot_create:
      return failed(Built::bin_cannot_create);
    case WriteBank::bin_write_failed:
      return failed(Built::bin_write_failed);
    case WriteBank::bin_exists:
      return failed(Built::bin_exists, shown_paths.bin);
    case WriteBank::txt_cannot_create:
      return failed(Built::txt_cannot_create);
    case WriteBank::txt_write_failed:
      return failed(Built::txt_write_failed);
    case WriteBank::txt_exists:
      return failed(Built::txt_exists, shown_paths.txt);
    case WriteBank::folder_unreadable:
      break;
  }
  // write_bank names the folder through unreadable: the bank's own is shown without the folder
  // prefix, otherwise it is the parent.
  return failed(Built::folder_unreadable, unreadable == out.folder ? shown_paths.folder : parent);
}
