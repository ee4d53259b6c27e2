#include "studio/library_stamp.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/bank_files.h"
#include "core/name_rule.h"
#include "sys/files.h"
#include "sys/studio.h"

namespace {

// What the system says of one path.
struct Look {
  std::uint64_t time = 0;
  std::uint64_t size = 0;
  bool link = false;
};

Look look(const std::string& path) {
  Look l;
  sys::stamp_of(path, l.time, l.size, l.link);
  return l;
}

// A bank as the stamp sees it: its folder, its bin file and its txt file.
struct Bank {
  std::string name;
  std::array<Look, 3> looks;
  bool linked() const { return looks[0].link || looks[1].link || looks[2].link; }
};

// Everything that the stamp is made of.
struct Library {
  Look folder;
  std::vector<Bank> banks;         // in the order of their names
  std::vector<std::size_t> links;  // the banks reached through a link
};

void look_at(const std::string& folder, Bank& bank) {
  bank.looks[0] = look(in_folder(folder, bank.name));
  const BankPaths p = bank_paths_in(folder, bank.name);
  bank.looks[1] = look(p.bin);
  bank.looks[2] = look(p.txt);
}

// A look at every bank.
Library walk(const std::string& folder) {
  Library lib;
  const std::string at = folder.empty() ? std::string(".") : folder;
  lib.folder = look(at);
  std::vector<std::string> names;
  if (sys::list_subfolders(at, names)) {
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
      if (!valid_bank_name(name)) continue;
      Bank& bank = lib.banks.emplace_back();
      bank.name = std::move(name);
      look_at(folder, bank);
      if (bank.linked()) lib.links.push_back(lib.banks.size() - 1);
    }
  }
  return lib;
}

// FNV-1a over every time, size and name, in the order of the names.
std::string stamp(const Library& lib) {
  std::uint64_t hash = 14695981039346656037u;
  const auto mix = [&hash](std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) hash = (hash ^ (v & 0xffu)) * 1099511628211u;
  };
  mix(lib.folder.time);
  for (const Bank& bank : lib.banks) {
    for (const char c : bank.name) mix(static_cast<unsigned char>(c));
    mix(bank.looks[0].time);
    for (std::size_t i = 1; i < 3; ++i) {
      mix(bank.looks[i].time);
      mix(bank.looks[i].size);
    }
  }
  static const char digits[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) out[static_cast<std::size_t>(i)] = digits[hash & 0xfu];
  return out;
}

}  // namespace

// The folder is walked again only when its watch tells a change; one watch
// per folder asked, for the life of the process, known by its full path,
// so that the same path from another working folder is another folder.
// The watch does not see through a link (nor through another hard link to
// a file): a bank that is reached through one is looked at again on every
// call, and every bank when the folder itself is a link.
std::string library_stamp(const std::string& folder) {
  struct Watched {
    std::unique_ptr<sys::FolderWatch> watch;
    Library library;
    std::string stamp;
  };
  static std::mutex lock;
  static std::map<std::string, Watched> folders;
  const std::string key = sys::full_path(folder);
  const std::lock_guard<std::mutex> hold(lock);
  Watched& w = folders[key];
  if (w.watch == nullptr) w.watch = std::make_unique<sys::FolderWatch>(folder);
  // The watch is asked first, and set up again if it was lost, so that a
  // change made during the walk is told at the next call.
  if (w.watch->changed() || w.stamp.empty() || w.library.folder.link) {
    w.library = walk(folder);
  } else if (!w.library.links.empty()) {
    for (const std::size_t i : w.library.links) look_at(folder, w.library.banks[i]);
  } else {
    return w.stamp;
  }
  w.stamp = stamp(w.library);
  return w.stamp;
}
