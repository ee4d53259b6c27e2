#include "core/bank_files.h"

#include <cstring>
#include <initializer_list>

#include "core/byte_reader.h"
#include "core/txt_file.h"
#include "sys/files.h"

namespace {

// A new file that could not be made, as a write's failure.
WriteNew created_failure(sys::Create created) {
  switch (created) {
    case sys::Create::made:
      break;
    case sys::Create::taken:
      return WriteNew::taken;
    case sys::Create::no_descriptor:
      return WriteNew::no_descriptor;
    case sys::Create::failed:
      return WriteNew::cannot_create;
  }
  return WriteNew::done;
}

// A new file, written under a temporary name beside its own and removed
// again unless it was put in place.
class NewFile {
 public:
  // The file is made in dir, where every name given is; its temporary
  // file is made and removed through gate, where given.
  explicit NewFile(const sys::Folder& dir, WriteGate* gate = nullptr) : dir_(dir), gate_(gate) {}
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) sys::close(fd_);
    if (tmp_.empty()) return;
    if (gate_ != nullptr) {
      gate_->remove(dir_, tmp_);
    } else {
      dir_.remove(tmp_);
    }
  }

  // Creates the file under final_path's name with ".tmp" and, if that is
  // taken, a number added: made, or why none could be (taken where every
  // such name is).
  sys::Create create(const std::string& final_path) {
    final_ = final_path;
    sys::Create result = sys::Create::failed;
    for (int n = 0; n < 100; ++n) {
      const std::string tmp = final_path + ".tmp" + (n > 0 ? std::to_string(n) : "");
      fd_ = gate_ != nullptr ? gate_->create_new(dir_, tmp, result) : dir_.create_new(tmp, result);
      if (fd_ >= 0) {
        tmp_ = tmp;
        return sys::Create::made;
      }
      if (result != sys::Create::taken) return result;
    }
    return result;
  }

  // Writes all n bytes of data, syncs them to the disk and closes the file:
  // true if every write, the sync and the close succeeded. data must stay
  // as it is until commit().
  bool write(const char* data, std::size_t n) {
    data_ = data;
    size_ = n;
    const bool ok = write_all(fd_, data, n);
    fd_ = -1;
    return ok;
  }

  // Puts the file at its own name, which it never replaces (taken): moved
  // there or, where the file system can make no such move (FAT through
  // FUSE), written there again directly, created exclusively and synced,
  // and removed again if that fails.
  WriteNew commit() {
    switch (dir_.move_new(tmp_, final_)) {
      case sys::Move::done:
        tmp_.clear();
        return WriteNew::done;
      case sys::Move::taken:
        return WriteNew::taken;
      case sys::Move::failed:
        return WriteNew::cannot_create;
      case sys::Move::unsupported:
        break;
    }
    sys::Create created = sys::Create::failed;
    const int fd = dir_.create_new(final_, created);
    if (fd < 0) return created_failure(created);
    if (!write_all(fd, data_, size_)) {
      dir_.remove(final_);
      return WriteNew::write_failed;
    }
    dir_.remove(tmp_);
    tmp_.clear();
    return WriteNew::done;
  }

 private:
  // Writes all n bytes to fd, syncs and closes it: true if all of it worked.
  static bool write_all(int fd, const char* data, std::size_t n) {
    bool ok = true;
    while (ok && n > 0) {
      const long w = sys::write(fd, data, n);
      ok = w > 0;
      if (ok) {
        data += w;
        n -= static_cast<std::size_t>(w);
      }
    }
    ok = ok && sys::sync(fd);
    const bool closed = sys::close(fd);
    return ok && closed;
  }

  const sys::Folder& dir_;
  WriteGate* const gate_;
  std::string final_;
  std::string tmp_;  // empty once there is nothing to remove
  int fd_ = -1;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

// A bank's file that could not be put in place, as commit() gave it, as the
// failure of the bank's write: taken, cannot_create, write_failed or
// no_descriptor.
WriteBank bank_failure(WriteNew placed, WriteBank taken, WriteBank cannot_create,
                       WriteBank write_failed) {
  switch (placed) {
    case WriteNew::done:
      break;
    case WriteNew::taken:
      return taken;
    case WriteNew::cannot_create:
      return cannot_create;
    case WriteNew::write_failed:
      return write_failed;
    case WriteNew::no_descriptor:
      return WriteBank::no_descriptor;
  }
  return WriteBank::ok;
}

// A file that this run moved into place, removed again unless kept.
struct Placed {
  explicit Placed(const sys::Folder& dir) : dir(dir) {}
  Placed(const Placed&) = delete;
  Placed& operator=(const Placed&) = delete;
  ~Placed() {
    if (!path.empty()) dir.remove(path);
  }
  const sys::Folder& dir;
  std::string path;
};

}  // namespace

BankPaths bank_paths(const std::string& name) {
  BankPaths paths{name, name, {}};
  paths.bin += sys::separator;
  paths.bin += name;
  paths.txt = paths.bin;
  paths.bin += ".bin";
  paths.txt += ".txt";
  return paths;
}

std::string in_folder(const std::string& folder, const std::string& path) {
  if (folder.empty()) return path;
  // A folder that ends in a separator, or a drive alone ("C:", which is the
  // working folder of that drive), takes the path as it is.
  if (sys::folder_part(folder) == folder.size()) return folder + path;
  return folder + sys::separator + path;
}

std::string folder_or_here(const std::string& folder) {
  return folder.empty() ? std::string(".") : folder;
}

BankPaths bank_paths_in(const std::string& folder, const std::string& name) {
  if (folder.empty()) return bank_paths(name);
  const BankPaths p = bank_paths(name);
  return {in_folder(folder, p.folder), in_folder(folder, p.bin), in_folder(folder, p.txt)};
}

namespace {

// Opens path for reading as opening says: open_file for a regular file
// alone, which never waits, open_read for any. The descriptor, or -1 with
// failure set to what the open met.
int open_as(const std::string& path, Opening opening, sys::OpenFile& failure) {
  int fd = -1;
  failure = opening == Opening::any_file ? sys::open_read(path, fd) : sys::open_file(path, fd);
  return fd;
}

// The bin file's bytes as read_bin_file promises, from a descriptor of
// open_read: whatever it is, read until bank_size bytes are there.
BinRead read_any_bin(int fd, BankBuffer& bank) {
  char* dst = reinterpret_cast<char*>(bank.data());
  std::size_t got = 0;
  while (got < bank_size) {
    const long n = sys::read(fd, dst + got, bank_size - got);
    if (n <= 0) {
      // A first read that fails means the file cannot be used at all, as
      // when a folder stands under its name.
      return n < 0 && got == 0 ? BinRead::cannot_open : BinRead::short_read;
    }
    got += static_cast<std::size_t>(n);
  }
  return BinRead::ok;
}

// The same from a descriptor of open_file, if it is a regular file. One
// byte more than a bin file holds is asked for, so that what the reads
// give tells what is open: a FIFO or a folder fails the first read, and
// fewer bytes than asked, but some, are a regular file's end. Nothing, or
// all that was asked (an empty file or /dev/null, a larger file or
// /dev/zero), leaves it open, and the system is asked.
BinRead read_regular_bin(int fd, BankBuffer& bank) {
  char buf[bank_size + 1];
  std::size_t got = 0;
  long n = 0;
  while (got < bank_size) {
    n = sys::read_at(fd, buf + got, sizeof buf - got, got);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (n < 0 && got == 0) return BinRead::cannot_open;
  if ((got == 0 || got == sizeof buf) && !sys::is_regular(fd)) return BinRead::cannot_open;
  if (got < bank_size) return BinRead::short_read;
  std::memcpy(bank.data(), buf, bank_size);
  return BinRead::ok;
}

}  // namespace

BinRead read_bin_file(const std::string& path, BankBuffer& bank, Opening opening) {
  sys::OpenFile opened = sys::OpenFile::failed;
  const int fd = open_as(path, opening, opened);
  switch (opened) {
    case sys::OpenFile::opened:
      break;
    case sys::OpenFile::missing:
      // fxbank's user's own file is one that cannot be opened.
      return opening == Opening::regular_file ? BinRead::missing : BinRead::cannot_open;
    case sys::OpenFile::no_descriptor:
      return BinRead::no_descriptor;
    case sys::OpenFile::not_a_file:
    case sys::OpenFile::failed:
      return BinRead::cannot_open;
  }
  const BinRead result =
      opening == Opening::any_file ? read_any_bin(fd, bank) : read_regular_bin(fd, bank);
  sys::close(fd);
  return result;
}

TxtRead read_txt_file(const std::string& path, TxtLines& lines, unsigned count, Opening opening) {
  sys::OpenFile opened = sys::OpenFile::failed;
  const int fd = open_as(path, opening, opened);
  switch (opened) {
    case sys::OpenFile::opened:
      break;
    case sys::OpenFile::missing:
      return {opening == Opening::regular_file ? TxtRead::missing : TxtRead::cannot_open, 0};
    case sys::OpenFile::no_descriptor:
      return {TxtRead::no_descriptor, 0};
    case sys::OpenFile::not_a_file:
    case sys::OpenFile::failed:
      return {TxtRead::cannot_open, 0};
  }
  FileReader in;
  if (!(opening == Opening::any_file ? in.adopt(fd) : in.adopt_file(fd)))
    return {TxtRead::cannot_open, 0};
  const TxtRead got = read_txt_lines(in, lines, count, sys::folds_crlf);
  if (in.failed()) return {TxtRead::cannot_open, 0};
  return got;
}

WriteNew write_new_file(const std::string& path, const std::string& bytes,
                        const std::string& folder) {
  const sys::InterruptHold hold;
  const sys::Folder here;
  NewFile file(here);
  const sys::Create created = file.create(path);
  // A temporary name taken a hundred times over is no name in use at path.
  if (created == sys::Create::taken) return WriteNew::cannot_create;
  if (created != sys::Create::made) return created_failure(created);
  if (!file.write(bytes.data(), bytes.size())) return WriteNew::write_failed;
  const WriteNew committed = file.commit();
  if (committed != WriteNew::done) return committed;
  Placed placed(here);
  placed.path = path;
  if (sys::sync_folder(folder_or_here(folder)) != sys::SyncFolder::done)
    return WriteNew::write_failed;
  placed.path.clear();
  return WriteNew::done;
}

WriteBank write_bank(const BankPaths& paths, const BankBuffer& bank, const TxtLines& lines,
                     const std::string& parent, std::string& failed_path, const sys::Folder* held,
                     WriteGate* gate) {
  // From the first temporary file on, an interrupt could leave half a bank
  // or files of no use; the hold outlives every file below, which are
  // removed on the way out unless they were kept.
  const sys::InterruptHold hold;
  const sys::Folder by_path;
  const sys::Folder& dir = held != nullptr ? *held : by_path;
  // In the folder held, each file by its own name; otherwise by its path.
  const auto name = [held](const std::string& path) {
    return held != nullptr ? path.substr(sys::folder_part(path)) : path;
  };
  const std::string bin_name = name(paths.bin);
  const std::string txt_name = name(paths.txt);
  NewFile bin(dir, gate);
  const sys::Create bin_created = bin.create(bin_name);
  if (bin_created == sys::Create::no_descriptor) {
    failed_path = paths.bin;
    return WriteBank::no_descriptor;
  }
  if (bin_created != sys::Create::made) return WriteBank::bin_cannot_create;
  if (!bin.write(reinterpret_cast<const char*>(bank.data()), bank_size))
    return WriteBank::bin_write_failed;

  const std::string text = txt_file_text(lines);
  NewFile txt(dir, gate);
  const sys::Create txt_created = txt.create(txt_name);
  if (txt_created == sys::Create::no_descriptor) {
    failed_path = paths.txt;
    return WriteBank::no_descriptor;
  }
  if (txt_created != sys::Create::made) return WriteBank::txt_cannot_create;
  if (!txt.write(text.data(), text.size())) return WriteBank::txt_write_failed;

  // Given up while the files were written: the gate has removed them.
  if (gate != nullptr && !gate->begin_moves()) return WriteBank::bin_cannot_create;

  const WriteNew bin_placed = bin.commit();
  if (bin_placed != WriteNew::done) {
    if (bin_placed == WriteNew::no_descriptor) failed_path = paths.bin;
    return bank_failure(bin_placed, WriteBank::bin_exists, WriteBank::bin_cannot_create,
                        WriteBank::bin_write_failed);
  }
  Placed placed_bin(dir);
  placed_bin.path = bin_name;
  const WriteNew txt_placed = txt.commit();
  if (txt_placed != WriteNew::done) {
    if (txt_placed == WriteNew::no_descriptor) failed_path = paths.txt;
    return bank_failure(txt_placed, WriteBank::txt_exists, WriteBank::txt_cannot_create,
                        WriteBank::txt_write_failed);
  }
  // The new names, and the folder's own where this run made it, are on the
  // disk too, or the bank is not there.
  Placed placed_txt(dir);
  placed_txt.path = txt_name;
  for (const std::string* folder : {&paths.folder, &parent}) {
    if (folder->empty()) continue;
    switch (held != nullptr && folder == &paths.folder ? held->sync() : sys::sync_folder(*folder)) {
      case sys::SyncFolder::done:
        continue;
      case sys::SyncFolder::cannot_open:
        failed_path = *folder;
        return WriteBank::folder_unreadable;
      case sys::SyncFolder::no_descriptor:
        failed_path = *folder;
        return WriteBank::no_descriptor;
      case sys::SyncFolder::failed:
        return WriteBank::txt_write_failed;
    }
  }
  placed_bin.path.clear();
  placed_txt.path.clear();
  return WriteBank::ok;
}
