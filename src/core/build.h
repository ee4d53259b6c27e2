// Building a new bank: the config read, the eight programs collected and the
// two files written, step by step, each step reported to the caller. It
// holds no text of its own and no state beyond one call, so that any front
// end can run builds one after another, or several at once in threads.
#ifndef FXBANK_CORE_BUILD_H_
#define FXBANK_CORE_BUILD_H_

#include <string>

#include "core/bank_files.h"
#include "core/bank_format.h"
#include "core/file_results.h"
#include "core/listing.h"
#include "core/name_rule.h"

// What a build says as it goes, before its outcome. Every name is as read,
// to be shown through shown().
class BuildReport {
 public:
  virtual ~BuildReport() = default;

  // The name was accepted and the build starts.
  virtual void creating(const std::string& name) = 0;

  // The config opened, the bank's folder is there and its files are not:
  // the programs are collected next.
  virtual void collecting() = 0;

  // Position k (1 to 8) holds the program named program of the bank bank.
  virtual void position(unsigned k, const std::string& program, const std::string& bank) = 0;

  // The programs are collected and the bank's files are written next. An
  // interrupt held meanwhile may end the process once they are in place,
  // so what was reported should reach its reader now.
  virtual void writing() = 0;
};

// How a build ended. Each failure names what its text needs in
// BuildOutcome; the comments say which fields. A failure to read or write a
// file carries that file's own result (core/file_results.h).
enum class Built {
  created,
  name_missing,         // the name is empty
  name_too_long,        // longer than a bank name may be
  name_refused,         // name_fault: why the name rule refuses it
  config_unread,        // config_read: why NAME.cfg cannot be read
  folder_failed,        // the bank's folder could not be made
  bin_exists,           // path: the new bin file
  txt_exists,           // path: the new txt file
  entry_unread,         // entry_read: why the entry at position cannot serve; number
  source_bin_unread,    // bin_read: why; path: the source's bin file
  source_txt_unread,    // txt_read: why (and the line); path: the source's txt file
  source_cannot_serve,  // source: a source bank that cannot serve, as a listing tells it
  bank_unwritten,       // written: why; path: for folder_unreadable, the folder, and for
                        // no_descriptor, the bank's file or folder
  config_other,         // path: NAME.cfg, there with other entries than those given
  folder_is_link,       // path: the bank's folder, a link (or a junction)
  config_not_a_file,    // path: NAME.cfg, there as no regular file (nor a link to one)
  no_descriptor,        // path: the folder or NAME.cfg that the system had no descriptor left for
};

struct BuildOutcome {
  Built result = Built::created;
  ConfigRead config_read = ConfigRead::ok;
  ReadEntry entry_read = ReadEntry::ok;
  BinRead bin_read = BinRead::ok;
  TxtRead txt_read;
  WriteBank written = WriteBank::ok;
  BankState source;
  unsigned position = 0;  // 1 to 8
  long long number = 0;   // the program number, as signed_program gives it
  std::string path;       // relative to the folder worked in, as the texts show it
  NameFault name_fault;
};

// Whose a failure is, for a front end that answers each kind its own way:
// what was asked for (a name, an entry or a source that cannot serve),
// something in the way in the folder (a bank's file or a config there, a
// link), or the system (a folder or file that could not be made or
// written, or opened for want of descriptors). none for a bank created.
enum class Blame { none, request, in_the_way, system };
Blame blame(const BuildOutcome& outcome);

// The one answer to "can a bank of name be built in folder now": the
// first reason why not, as a build would meet it, or created if there is
// none. In turn: the name (empty, too long, refused by the name rule, a
// leading '-'), the bank's files there already, a NAME.cfg there that is
// no regular file (nor a link to one); and for a caller that
// gives the entries it wants, the bank's folder as a link (or a junction)
// and a NAME.cfg there with other entries. Nothing is written.
BuildOutcome check_new_bank(const std::string& folder, const std::string& name,
                            const Entries* wanted = nullptr);

// The part of check_new_bank that takes the name alone, for a caller that
// refuses a name before anything else.
BuildOutcome check_new_name(const std::string& name);

// Builds the bank name from the config file config (its name, as typed),
// both in folder, an empty folder meaning the working folder. The working
// folder is never changed: paths are joined to folder. The bank's files
// are written as write_bank promises, and created means that both are on
// the disk. Interrupts are held while the bank is put in place and then
// given back as they were.
BuildOutcome build_bank(const std::string& folder, const std::string& name,
                        const std::string& config, BuildReport& report);

// Builds the bank name in folder from entries in memory, reporting as
// build_bank does on a config of those entries, to the byte. Where the
// config is fxbank's, the user's own files, this build is asked for by
// others: the bank's folder must be no link (nor junction), and every
// source file is opened once, only if it is a regular file, and read from
// that descriptor, so that no FIFO can hold it up. No config is read or
// written. Where gate is given, the bank's folder and files are made
// through it (WriteGate in core/bank_files.h), and another thread may give
// the build up until its moves begin.
BuildOutcome build_bank(const std::string& folder, const std::string& name, const Entries& entries,
                        BuildReport& report, WriteGate* gate = nullptr);

#endif  // FXBANK_CORE_BUILD_H_
