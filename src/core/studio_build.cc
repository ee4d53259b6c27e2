#include "core/studio_build.h"

#include <algorithm>
#include <cstddef>

#include "core/config_files.h"
#include "core/listing.h"
#include "sys/files.h"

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
                               const Entries& entries, BuildReport& report, WriteGate* gate) {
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
  r.outcome = build_bank(folder, name, entries, report, gate);
  if (r.outcome.result != Built::created) return r;
  // The config is written only once its bank is in place, so that no
  // config ever names a bank that is not there, and only where nothing is:
  // one of the same entries stays as it is, and one that another writer
  // made meanwhile of the same entries is as good as this one; one of
  // other entries, made meanwhile, is left as it is and the name taken.
  const ConfigThere there = config_there(folder, name, entries);
  if (there == ConfigThere::not_a_file || there == ConfigThere::other) r.config = WriteNew::taken;
  if (there == ConfigThere::no_descriptor) r.config = WriteNew::no_descriptor;
  if (there == ConfigThere::none) {
    r.config = write_config(folder, name, entries);
    if (r.config == WriteNew::taken && config_there(folder, name, entries) == ConfigThere::same)
      r.config = WriteNew::done;
  }
  return r;
}

sys::MakeFolder BuildStop::make_folder(const std::string& path) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (state_ == State::given_up) return sys::MakeFolder::failed;
  const sys::MakeFolder made = sys::make_folder(path);
  if (made == sys::MakeFolder::made) folder_ = path;
  return made;
}

int BuildStop::create_new(const sys::Folder& dir, const std::string& name, sys::Create& result) {
  const std::lock_guard<std::mutex> hold(lock_);
  result = sys::Create::failed;
  if (state_ == State::given_up) return -1;
  const int fd = dir.create_new(name, result);
  if (fd >= 0) files_.emplace_back(&dir, name);
  return fd;
}

void BuildStop::remove(const sys::Folder& dir, const std::string& name) {
  const std::lock_guard<std::mutex> hold(lock_);
  if (state_ == State::given_up) return;
  dir.remove(name);
  // Forgotten before its folder can end, which outlives the file's write.
  files_.erase(std::remove(files_.begin(), files_.end(), std::make_pair(&dir, name)), files_.end());
}

bool BuildStop::begin_moves() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (state_ == State::given_up) return false;
  state_ = State::settled;
  return true;
}

bool BuildStop::give_up() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (state_ != State::building) return state_ == State::given_up;
  state_ = State::given_up;
  for (const auto& file : files_) file.first->remove(file.second);
  files_.clear();
  if (!folder_.empty()) sys::remove_folder(folder_);
  return true;
}

void BuildStop::ended() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (state_ == State::building) state_ = State::settled;
}
