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

// The names of the folders in folder that can be banks', in their order.
std::vector<std::string> bank_names(const std::string& folder) {
  std::vector<std::string> names;
  if (!sys::list_subfolders(folder_or_here(folder), names)) return {};
  names.erase(std::remove_if(names.begin(), names.end(),
                             [](const std::string& name) { return !valid_bank_name(name); }),
              names.end());
  std::sort(names.begin(), names.end());
  return names;
}

void note_links(Library& lib) {
  lib.links.clear();
  for (std::size_t i = 0; i < lib.banks.size(); ++i) {
    if (lib.banks[i].linked()) lib.links.push_back(i);
  }
}

// A look at every bank.
Library walk(const std::string& folder) {
  Library lib;
  lib.folder = look(folder_or_here(folder));
  for (std::string& name : bank_names(folder)) {
    Bank& bank = lib.banks.emplace_back();
    bank.name = std::move(name);
    look_at(folder, bank);
  }
  note_links(lib);
  return lib;
}

// The most names that a watch's news is looked at name by name for; where
// it names more and entries of the folder changed, its names are read again.
constexpr std::size_t most_told = 256;

// A look again at what the watch told of alone, and at the folder itself:
// the banks that the news names and, where entries of the folder changed,
// whether each name it tells is a bank's folder now (or, for many names,
// every name read again, each one not known before looked at). The other
// banks keep what was seen of them.
void look_again(const std::string& folder, Library& lib, sys::WatchNews& news) {
  std::sort(news.names.begin(), news.names.end());
  news.names.erase(std::unique(news.names.begin(), news.names.end()), news.names.end());
  lib.folder = look(folder_or_here(folder));
  if (news.entries && news.names.size() > most_told) {
    const auto told = [&news](const std::string& name) {
      return std::binary_search(news.names.begin(), news.names.end(), name);
    };
    std::vector<Bank> before;
    before.swap(lib.banks);
    auto old = before.begin();
    for (std::string& name : bank_names(folder)) {
      while (old != before.end() && old->name < name) ++old;
      if (old != before.end() && old->name == name && !told(name)) {
        lib.banks.push_back(std::move(*old));
        continue;
      }
      Bank& bank = lib.banks.emplace_back();
      bank.name = std::move(name);
      look_at(folder, bank);
    }
  } else {
    for (const std::string& name : news.names) {
      const auto at =
          std::lower_bound(lib.banks.begin(), lib.banks.end(), name,
                           [](const Bank& bank, const std::string& n) { return bank.name < n; });
      const bool known = at != lib.banks.end() && at->name == name;
      // A bank comes or goes only where entries of the folder changed.
      if (news.entries && !(valid_bank_name(name) && sys::is_folder(in_folder(folder, name)))) {
        if (known) lib.banks.erase(at);
      } else if (known) {
        look_at(folder, *at);
      } else if (news.entries) {
        Bank bank;
        bank.name = name;
        look_at(folder, bank);
        lib.banks.insert(at, std::move(bank));
      }
    }
  }
  note_links(lib);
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

// The folder is looked at again only where its watch tells a change: the
// banks it names, or all of them when it cannot tell where; one watch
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
  sys::WatchNews news;
  const bool changed = w.watch->changed(news);
  if (w.stamp.empty() || w.library.folder.link || (changed && news.everywhere)) {
    w.library = walk(folder);
  } else if (changed || !w.library.links.empty()) {
    if (changed) look_again(folder, w.library, news);
    for (const std::size_t i : w.library.links) look_at(folder, w.library.banks[i]);
  } else {
    return w.stamp;
  }
  w.stamp = stamp(w.library);
  return w.stamp;
}

std::string library_stamp_walked(const std::string& folder) { return stamp(walk(folder)); }
