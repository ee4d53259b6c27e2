// A build as fxbank-studio makes it: from eight entries that a page asks
// for, checked before anything is made, and recorded as the bank's config
// once the bank is in place.
#ifndef FXBANK_CORE_STUDIO_BUILD_H_
#define FXBANK_CORE_STUDIO_BUILD_H_

#include <string>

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
RecordedBuild build_and_record(const std::string& folder, const std::string& name,
                               const Entries& entries, BuildReport& report);

#endif  // FXBANK_CORE_STUDIO_BUILD_H_
