#include "core/build.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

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

// Where a build takes its entries from, and whose files it works on:
// fxbank's user's own, taken as they are (a link for the bank's folder, a
// source of any kind), or those that others ask fxbank-studio to build
// from, never through a link and from regular files alone.
class EntrySource {
 public:
  explicit EntrySource(Opening opening) : opening(opening) {}
  virtual ~EntrySource() = default;
  EntrySource(const EntrySource&) = delete;
  EntrySource& operator=(const EntrySource&) = delete;

  // Once the name is accepted: created, or why the entries cannot be read.
  virtual BuildOutcome open() = 0;
  // The entry of the next position.
  virtual ReadEntry next(Entry& entry) = 0;
  // Once every entry is read, before the bank is written.
  virtual void close() = 0;

  const Opening opening;
};

// The entries of a config file.
class FromConfig : public EntrySource {
 public:
  explicit FromConfig(std::string path) : EntrySource(Opening::any_file), path_(std::move(path)) {}
  BuildOutcome open() override {
    BuildOutcome o;
    o.config_read = config_.open(path_);
    if (o.config_read != ConfigRead::ok) o.result = Built::config_unread;
    return o;
  }
  ReadEntry next(Entry& entry) override { return config_.read_entry(entry); }
  void close() override { config_.close(); }

 private:
  std::string path_;
  ConfigFile config_;
};

// Entries in memory, each checked as a config's entry is read.
class FromEntries : public EntrySource {
 public:
  explicit FromEntries(const Entries& entries)
      : EntrySource(Opening::regular_file), entries_(entries) {}
  BuildOutcome open() override { return {}; }
  ReadEntry next(Entry& entry) override {
    entry = entries_[k_++];
    if (!fits_a_config(entry.bank)) return ReadEntry::cannot_parse;
    return is_program_number(entry.program) ? ReadEntry::ok : ReadEntry::illegal_number;
  }
  void close() override {}

 private:
  const Entries& entries_;
  unsigned k_ = 0;
};

// The eight programs and their lines, collected from the banks that the
// entries name; created, or the failure that stopped the collecting.
BuildOutcome collect(const std::string& folder, EntrySource& entries, BuildReport& report,
                     BankBuffer& bank, TxtLines& lines) {
  BankBuffer source{};
  TxtLines source_lines;
  for (unsigned k = 1; k <= programs_per_bank; ++k) {
    Entry entry;
    const ReadEntry read = entries.next(entry);
    if (read != ReadEntry::ok) {
      BuildOutcome o = failed(Built::entry_unread);
      o.entry_read = read;
      o.position = k;
      if (read == ReadEntry::illegal_number) o.number = signed_program(entry.program);
      return o;
    }
    const std::uint32_t p = entry.program;
    const BankPaths in = bank_paths(entry.bank);
    const BinRead bin = read_bin_file(in_folder(folder, in.bin), source, entries.opening);
    if (bin != BinRead::ok) {
      BuildOutcome o = failed(Built::source_bin_unread, in.bin);
      o.bin_read = bin;
      return o;
    }
    std::memcpy(bank.data() + (k - 1) * program_size, source.data() + (p - 1) * program_size,
                program_size);
    const TxtRead txt = read_txt_file(in_folder(folder, in.txt), source_lines, p, entries.opening);
    if (txt.result != TxtRead::ok) {
      BuildOutcome o = failed(Built::source_txt_unread, in.txt);
      o.txt_read = txt;
      return o;
    }
    report.position(k, program_name(source_lines[p - 1]), entry.bank);
    lines[k - 1] = std::move(source_lines[p - 1]);
  }
  return {};
}

// Writes the bank collected to its folder, which this build made if made:
// the outcome.
BuildOutcome write(const std::string& folder, const std::string& name, sys::MakeFolder made,
                   const sys::Folder* held, WriteGate* gate, const BankBuffer& bank,
                   const TxtLines& lines) {
  const BankPaths out = bank_paths_in(folder, name);
  // The folder that holds the bank's is synced where this build made it.
  const std::string parent = made == sys::MakeFolder::made ? folder_or_here(folder) : std::string();
  std::string unreadable;
  const WriteBank written = write_bank(out, bank, lines, parent, unreadable, held, gate);
  if (written == WriteBank::ok) return {};
  BuildOutcome o = failed(Built::bank_unwritten);
  o.written = written;
  // Named as the texts name the bank's files, relative to folder.
  const BankPaths shown = bank_paths(name);
  if (written == WriteBank::folder_unreadable || written == WriteBank::no_descriptor) {
    if (unreadable == out.bin) {
      o.path = shown.bin;
    } else if (unreadable == out.txt) {
      o.path = shown.txt;
    } else {
      o.path = unreadable == out.folder ? shown.folder : parent;
    }
  }
  return o;
}

// The one skeleton of every build: the name, the entries opened, the
// bank's folder made and its files not there, the programs collected, the
// bank written.
BuildOutcome build(const std::string& folder, const std::string& name, EntrySource& entries,
                   BuildReport& report, WriteGate* gate) {
  BuildOutcome named = check_new_name(name);
  if (named.result != Built::created) return named;
  report.creating(name);

  BuildOutcome opened = entries.open();
  if (opened.result != Built::created) return opened;
  const std::string bank_folder = bank_paths_in(folder, name).folder;
  const sys::MakeFolder made =
      gate != nullptr ? gate->make_folder(bank_folder) : sys::make_folder(bank_folder);
  if (made == sys::MakeFolder::failed) return failed(Built::folder_failed);
  // Never a bank through a link: it would land outside the folder. The
  // bank's folder is held from right after it was made, and the bank
  // written in it, so that no link put in its place later is followed.
  sys::Folder held;
  if (entries.opening == Opening::regular_file) {
    switch (held.open(bank_folder)) {
      case sys::Folder::Open::opened:
        break;
      case sys::Folder::Open::link:
        return failed(Built::folder_is_link, name);
      case sys::Folder::Open::no_descriptor:
        // Nothing of this build is left: the folder it made is empty.
        if (made == sys::MakeFolder::made) sys::remove_folder(bank_folder);
        return failed(Built::no_descriptor, name);
      case sys::Folder::Open::failed:
        return failed(Built::folder_failed);
    }
  }
  BuildOutcome files = files_problem(folder, name);
  if (files.result != Built::created) return files;

  report.collecting();
  BankBuffer bank{};
  TxtLines lines;
  BuildOutcome collected = collect(folder, entries, report, bank, lines);
  if (collected.result != Built::created) return collected;
  entries.close();
  report.writing();
  return write(folder, name, made, entries.opening == Opening::regular_file ? &held : nullptr, gate,
               bank, lines);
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
  if (files.result != Built::created) return files;
  static const Entries none{};
  const ConfigThere config = config_there(folder, name, wanted != nullptr ? *wanted : none);
  if (config == ConfigThere::not_a_file)
    return failed(Built::config_not_a_file, config_file_name(name));
  if (config == ConfigThere::no_descriptor)
    return failed(Built::no_descriptor, config_file_name(name));
  if (wanted != nullptr && config == ConfigThere::other)
    return failed(Built::config_other, config_file_name(name));
  return {};
}

BuildOutcome build_bank(const std::string& folder, const std::string& name,
                        const std::string& config, BuildReport& report) {
  FromConfig entries(in_folder(folder, config));
  return build(folder, name, entries, report, nullptr);
}

BuildOutcome build_bank(const std::string& folder, const std::string& name, const Entries& entries,
                        BuildReport& report, WriteGate* gate) {
  FromEntries given(entries);
  return build(folder, name, given, report, gate);
}

Blame blame(const BuildOutcome& outcome) {
  switch (outcome.result) {
    case Built::created:
      return Blame::none;
    case Built::config_unread:
      return outcome.config_read == ConfigRead::no_descriptor ? Blame::system : Blame::request;
    case Built::source_bin_unread:
      return outcome.bin_read == BinRead::no_descriptor ? Blame::system : Blame::request;
    case Built::source_txt_unread:
      return outcome.txt_read.result == TxtRead::no_descriptor ? Blame::system : Blame::request;
    case Built::source_cannot_serve:
      return out_of_descriptors(outcome.source) ? Blame::system : Blame::request;
    case Built::name_missing:
    case Built::name_too_long:
    case Built::name_refused:
    case Built::entry_unread:
      return Blame::request;
    case Built::bin_exists:
    case Built::txt_exists:
    case Built::config_other:
    case Built::folder_is_link:
    case Built::config_not_a_file:
      return Blame::in_the_way;
    case Built::folder_failed:
    case Built::no_descriptor:
      return Blame::system;
    case Built::bank_unwritten:
      break;
  }
  switch (outcome.written) {
    case WriteBank::bin_exists:
    case WriteBank::txt_exists:
      return Blame::in_the_way;
    case WriteBank::ok:
    case WriteBank::bin_cannot_create:
    case WriteBank::bin_write_failed:
    case WriteBank::txt_cannot_create:
    case WriteBank::txt_write_failed:
    case WriteBank::folder_unreadable:
    case WriteBank::no_descriptor:
      break;
  }
  return Blame::system;
}
