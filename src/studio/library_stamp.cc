#include "studio/library_stamp.h"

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
#include "sys/studio.h"

namespace {

// The stamp from the times and sizes themselves: a look at every bank.
std::string walked_stamp(const std::string& folder) {
  // FNV-1a over every time, size and name, in the order of the listing.
  std::uint64_t hash = 14695981039346656037u;
  const auto mix = [&hash](std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) hash = (hash ^ (v & 0xffu)) * 1099511628211u;
  };
  const std::string at = folder.empty() ? std::string(".") : folder;
  std::uint64_t time = 0;
  std::uint64_t size = 0;
  sys::stamp_of(at, time, size);
  mix(time);
  std::vector<std::string> names;
  if (sys::list_subfolders(at, names)) {
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (!valid_bank_name(name)) continue;
      for (const char c : name) mix(static_cast<unsigned char>(c));
      sys::stamp_of(in_folder(folder, name), time, size);
      mix(time);
      const BankPaths p = bank_paths_in(folder, name);
      for (const std::string* file : {&p.bin, &p.txt}) {
        sys::stamp_of(*file, time, size);
        mix(time);
        mix(size);
      }
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = digits[hash & 0xfu];
  return out;
}

}  // namespace

// The folder's stamp is walked again only when its watch tells a change;
// one watch per folder asked, for the life of the process, known by its
// full path, so that the same path from another working folder is another
// folder.
std::string library_stamp(const std::string& folder) {
  struct Watched {
    std::unique_ptr<sys::FolderWatch> watch;
    std::string stamp;
  };
  static std::mutex lock;
  static std::map<std::string, Watched> folders;
  const std::string key = sys::full_path(folder);
  const std::lock_guard<std::mutex> hold(lock);
  Watched& w = folders[key];
  if (w.watch == nullptr) w.watch = std::make_unique<sys::FolderWatch>(folder);
  if (w.watch->changed() || w.stamp.empty()) w.stamp = walked_stamp(folder);
  return w.stamp;
}
