#include "core/studio_build.h"

#include <cstddef>

#include "core/config_files.h"
#include "core/listing.h"

namespace {

// The first source bank that the entries name and that cannot serve, as a
// listing tells it; none if every one can.
BankRecord unusable_source(const std::string& folder, const Entries& entries) {
  BankRecord record;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    bool seen = false;
    for (std::size_t i = 0; i < k; ++i) seen = seen || entries[i].bank == entries[k].bank;
    if (seen) continue;
    read_bank(folder, entries[k].bank, record);
    if (record.problem != BankRecord::none) return record;
  }
  return record;
}

}  // namespace

RecordedBuild build_and_record(const std::string& folder, const std::string& name,
                               const Entries& entries, BuildReport& report) {
  RecordedBuild r;
  r.outcome = check_new_name(name);
  if (r.outcome.result != Built::created) return r;
  // Every source is read before the build, as the page's listing reads it:
  // one that cannot serve is told as the listing tells it, and the build
  // that it would stop leaves no empty bank folder behind.
  const BankRecord source = unusable_source(folder, entries);
  if (source.problem != BankRecord::none) {
    r.outcome.result = Built::source_cannot_serve;
    r.outcome.source = source;
    return r;
  }
  r.outcome = check_new_bank(folder, name, &entries);
  if (r.outcome.result != Built::created) return r;

  r.started = true;
  r.outcome = build_bank(folder, name, entries, report);
  if (r.outcome.result != Built::created) return r;
  // The config is written only once its bank is in place, so that no
  // config ever names a bank that is not there, and only where nothing is:
  // one of the same entries stays as it is, and one that another writer
  // made meanwhile of the same entries is as good as this one.
  const ConfigThere there = config_there(folder, name, entries);
  if (there == ConfigThere::not_a_file) r.config = WriteNew::taken;
  if (there == ConfigThere::no_descriptor) r.config = WriteNew::cannot_create;
  if (there == ConfigThere::none) {
    r.config = write_config(folder, name, entries);
    if (r.config == WriteNew::taken && config_there(folder, name, entries) == ConfigThere::same)
      r.config = WriteNew::done;
  }
  return r;
}
