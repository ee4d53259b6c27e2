// A build as fxbank-studio makes it: from eight entries that a page asks
// for, checked before anything is made, and recorded as the bank's config
// once the bank is in place.
#ifndef FXBANK_CORE_STUDIO_BUILD_H_
#define FXBANK_CORE_STUDIO_BUILD_H_

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/bank_files.h"
#include "core/bank_format.h"
#include "core/build.h"
#include "core/file_results.h"

struct RecordedBuild {
  // created, or why not.
  BuildOutcome outcome;
  // False if the build was refused before it started: nothing was made
  // and nothing reported.
  bool started = false;
  // With created, how NAME.cfg was recorded: done also where a config of
  // the same entries was there, which is left as it is.
  WriteNew config = WriteNew::done;
};

// Builds the bank name in folder from entries and records them as its
// config NAME.cfg. In turn: the name; every source bank, read as a listing
// reads it (source_cannot_serve names the first that cannot serve); the
// answer of check_new_bank for these entries (a bank there, a link, a
// config of other entries); then build_bank from the entries, reporting to
// report; and only once the bank is on the disk, the config, written as
// write_config writes it where nothing is at NAME.cfg and never replacing
// anything. Nothing of the bank is made unless all of the checks pass.
// Where gate is given, the bank is made through it: a build given up
// before its moves leaves nothing, and writes no config.
RecordedBuild build_and_record(const std::string& folder, const std::string& name,
                               const Entries& entries, BuildReport& report,
                               WriteGate* gate = nullptr);

// The gate of a build that the studio's stop may give up: the build runs on
// a thread of its own, which may be held in a sync for as long as the disk
// takes, and the stop, on another, gives it up at once unless its moves
// have begun.
class BuildStop final : public WriteGate {
 public:
  sys::MakeFolder make_folder(const std::string& path) override;
  int create_new(const sys::Folder& dir, const std::string& name, sys::Create& result) override;
  void remove(const sys::Folder& dir, const std::string& name) override;
  bool begin_moves() override;

  // Gives the build up unless its moves have begun or it has ended: true
  // then, with its temporary files removed and then the bank's folder,
  // where the build made it. False: the build goes on to its end.
  bool give_up();

  // The build has ended: it is never given up from then on.
  void ended();

 private:
  enum class State { building, given_up, settled };
  std::mutex lock_;
  State state_ = State::building;
  std::string folder_;  // the bank's folder, where the build made it
  // The temporary files made and not yet removed, each with its folder.
  std::vector<std::pair<const sys::Folder*, std::string>> files_;
};

#endif  // FXBANK_CORE_STUDIO_BUILD_H_
