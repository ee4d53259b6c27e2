#include "core/build.h"

#include <cstdint>
#include <cstring>
#include <functional>

#include "core/bank_files.h"
#include "core/bank_format.h"
#include "core/config_files.h"
#include "core/config_reader.h"
#include "core/name_rule.h"
#include "core/txt_file.h"
#include "sys/files.h"

namespace {

BuildOutcome failed(Built result, std::string path = std::string()) {
  BuildOutcome o;
  o.result = result;
  o.path = std::move(path);
  return o;
}

// The bank's files that are there already, or created.
BuildOutcome files_problem(const std::string& folder, const std::string& name) {
  const BankPaths shown_paths = bank_paths(name);
  const BankPaths at = bank_paths_in(folder, name);
  if (sys::exists(at.bin)) return failed(Built::bin_exists, shown_paths.bin);
  if (sys::exists(at.txt)) return failed(Built::txt_exists, shown_paths.txt);
  return {};
}

// The bank's folder as a link, or created.
BuildOutcome link_problem(const std::string& folder, const std::string& name) {
  if (sys::is_link(in_folder(folder, name))) return failed(Built::folder_is_link, name);
  return {};
}

// How the sources are read: as fxbank reads them, the user's own files,
// or only where each is a regular file, opened once.
enum class Sources { as_they_are, regular_files };

LoadBin source_bin(const std::string& path, BankBuffer& bank, Sources sources) {
  if (sources == Sources::as_they_are) return load_bin(path, bank);
  switch (read_bin_file(path, bank)) {
    case BankFile::ok:
      return LoadBin::ok;
    case BankFile::short_read:
      return LoadBin::short_read;
    default:
      return LoadBin::cannot_open;
  }
}

TxtRead source_txt(const std::string& path, TxtLines& lines, unsigned count, Sources sources) {
  if (sources == Sources::as_they_are) return load_txt(path, lines, count);
  TxtRead got;
  switch (read_txt_file(path, lines, got.line, count)) {
    case BankFile::ok:
      got.result = TxtRead::ok;
      break;
    case BankFile::utf16:
      got.result = TxtRead::utf16;
      break;
    case BankFile::too_long:
      got.result = TxtRead::too_long;
      break;
    default:
      got.result = TxtRead::cannot_open;
  }
  return got;
}

// The eight programs and their lines, collected from the banks that the
// entries name, entry k (1 to 8) read by next; created, or the failure that
// stopped the collecting.
BuildOutcome collect(const std::string& folder, const std::function<ReadEntry(Entry&)>& next,
                     Sources sources, BuildReport& report, BankBuffer& bank, TxtLines& lines) {
  BankBuffer source{};
  TxtLines source_lines;
  for (unsigned k = 1; k <= programs_per_bank; ++k) {
    Entry entry;
    BuildOutcome o;
    o.position = k;
    switch (next(entry)) {
      case ReadEntry::ok:
        break;
      case ReadEntry::cannot_parse:
        o.result = Built::entry_cannot_parse;
        return o;
      case ReadEntry::illegal_number:
        o.result = Built::illegal_number;
        o.number = signed_program(entry.program);
        return o;
    }
    const std::uint32_t p = entry.program;
    const BankPaths in = bank_paths(entry.bank);
    switch (source_bin(in_folder(folder, in.bin), source, sources)) {
      case LoadBin::ok:
        break;
      case LoadBin::cannot_open:
        return failed(Built::source_bin_cannot_open, in.bin);
      case LoadBin::short_read:
        return failed(Built::source_bin_short, in.bin);
    }
    std::memcpy(bank.data() + (k - 1) * program_size, source.data() + (p - 1) * program_size,
                program_size);
    const TxtRead txt = source_txt(in_folder(folder, in.txt), source_lines, p, sources);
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
    report.position(k, program_name(source_lines[p - 1]), entry.bank);
    lines[k - 1] = std::move(source_lines[p - 1]);
  }
  return {};
}

// Writes the bank collected to its folder out, which this build made if
// made: the outcome.
BuildOutcome write(const std::string& folder, const std::string& name, sys::MakeFolder made,
                   const BankBuffer& bank, const TxtLines& lines) {
  const BankPaths shown_paths = bank_paths(name);
  const BankPaths out = bank_paths_in(folder, name);
  // The folder that holds the bank's is synced where this build made it.
  const std::string parent = made == sys::MakeFolder::made ? folder_or_here(folder) : std::string();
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
  return failed(Built::folder_unreadable, unreadable == out.folder ? shown_paths.folder : parent);
}

}  // namespace

BuildOutcome check_new_name(const std::string& name) {
  if (name.empty()) return failed(Built::name_missing);
  if (too_long_for_a_bank(name)) return failed(Built::name_too_long);
  const NameFault fault = name_fault(name, NameUse::new_bank);
  if (fault.kind == NameFault::none) return {};
  BuildOutcome o = failed(Built::name_refused);
  o.name_fault = fault;
  return o;
}

BuildOutcome check_new_bank(const std::string& folder, const std::string& name,
                            const Entries* wanted) {
  BuildOutcome named = check_new_name(name);
  if (named.result != Built::created) return named;
  if (wanted != nullptr) {
    BuildOutcome linked = link_problem(folder, name);
    if (linked.result != Built::created) return linked;
  }
  BuildOutcome files = files_problem(folder, name);
  if (files.result != Built::created || wanted == nullptr) return files;
  if (config_there(folder, name, *wanted) == ConfigThere::other)
    return failed(Built::config_other, config_file_name(name));
  return {};
}

BuildOutcome build_bank(const std::string& folder, const std::string& name,
                        const std::string& config_name, BuildReport& report) {
  BuildOutcome named = check_new_name(name);
  if (named.result != Built::created) return named;
  report.creating(name);

  ConfigFile config;
  switch (config.open(in_folder(folder, config_name))) {
    case ConfigFile::ok:
      break;
    case ConfigFile::cannot_open:
      return failed(Built::config_cannot_open);
    case ConfigFile::utf16:
      return failed(Built::config_utf16);
  }
  // fxbank follows a link for the bank's folder: the user's own choice.
  const sys::MakeFolder made = sys::make_folder(bank_paths_in(folder, name).folder);
  if (made == sys::MakeFolder::failed) return failed(Built::folder_failed);
  BuildOutcome files = files_problem(folder, name);
  if (files.result != Built::created) return files;

  report.collecting();
  BankBuffer bank{};
  TxtLines lines;
  BuildOutcome collected = collect(
      folder, [&config](Entry& e) { return config.read_entry(e); }, Sources::as_they_are, report,
      bank, lines);
  if (collected.result != Built::created) return collected;
  config.close();
  report.writing();
  return write(folder, name, made, bank, lines);
}

BuildOutcome build_bank(const std::string& folder, const std::string& name, const Entries& entries,
                        BuildReport& report) {
  BuildOutcome named = check_new_name(name);
  if (named.result != Built::created) return named;
  report.creating(name);

  const sys::MakeFolder made = sys::make_folder(bank_paths_in(folder, name).folder);
  if (made == sys::MakeFolder::failed) return failed(Built::folder_failed);
  // Never a bank through a link: it would land outside the folder.
  BuildOutcome linked = link_problem(folder, name);
  if (linked.result != Built::created) return linked;
  BuildOutcome files = files_problem(folder, name);
  if (files.result != Built::created) return files;

  report.collecting();
  BankBuffer bank{};
  TxtLines lines;
  unsigned k = 0;
  const auto next = [&](Entry& e) {
    e = entries[k++];
    if (!fits_a_config(e.bank)) return ReadEntry::cannot_parse;
    return is_program_number(e.program) ? ReadEntry::ok : ReadEntry::illegal_number;
  };
  BuildOutcome collected = collect(folder, next, Sources::regular_files, report, bank, lines);
  if (collected.result != Built::created) return collected;
  report.writing();
  return write(folder, name, made, bank, lines);
}
