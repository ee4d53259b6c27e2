#include "bankfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace {

// The few calls on files that differ between the systems. Files are plain
// descriptors; txt and config files are opened in the system's text mode,
// which on Windows turns CR LF on disk into a newline and back.

#ifdef _WIN32

int open_read(const char* path, bool text) {
  return _open(path, _O_RDONLY | (text ? _O_TEXT : _O_BINARY));
}

// Creates path, failing with EEXIST if anything is there already.
int create_new(const char* path, bool text) {
  return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | (text ? _O_TEXT : _O_BINARY),
               _S_IREAD | _S_IWRITE);
}

long read_some(int fd, char* dst, std::size_t cap) {
  return _read(fd, dst, static_cast<unsigned>(cap));
}

// In text mode the count is that of the bytes taken from src, before the
// runtime adds a CR to each newline.
long write_some(int fd, const char* src, std::size_t n) {
  const unsigned chunk = n > (1u << 30) ? (1u << 30) : static_cast<unsigned>(n);
  return _write(fd, src, chunk);
}

bool close_fd(int fd) { return _close(fd) == 0; }

int make_dir(const char* name) { return _mkdir(name); }

bool path_exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Without MOVEFILE_REPLACE_EXISTING the move fails if anything is at to.
bool move_new(const char* from, const char* to) { return MoveFileExA(from, to, 0) != 0; }

void remove_file(const char* path) { _unlink(path); }

#else

int open_read(const char* path, bool /*text*/) { return open(path, O_RDONLY | O_CLOEXEC); }

// Creates path, failing with EEXIST if anything is there already, a link
// included: O_EXCL never follows one.
int create_new(const char* path, bool /*text*/) {
  return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long read_some(int fd, char* dst, std::size_t cap) {
  ssize_t n;
  do {
    n = read(fd, dst, cap);
  } while (n < 0 && errno == EINTR);
  return static_cast<long>(n);
}

long write_some(int fd, const char* src, std::size_t n) {
  ssize_t w;
  do {
    w = write(fd, src, n);
  } while (w < 0 && errno == EINTR);
  return static_cast<long>(w);
}

bool close_fd(int fd) { return close(fd) == 0; }

int make_dir(const char* name) { return mkdir(name, 0777); }

bool path_exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// Moves from to to, failing if anything is at to. A file system that cannot
// rename without replacing gets a hard link and an unlink instead, which
// fail the same way.
bool move_new(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (link(from, to) != 0) return false;
  unlink(from);
  return true;
}

void remove_file(const char* path) { unlink(path); }

#endif

// Writes all n bytes of src to fd and closes it: true if every write and
// the close succeeded.
bool write_and_close(int fd, const char* src, std::size_t n) {
  bool ok = true;
  while (ok && n > 0) {
    const long w = write_some(fd, src, n);
    if (w <= 0) {
      ok = false;
    } else {
      src += w;
      n -= static_cast<std::size_t>(w);
    }
  }
  return close_fd(fd) && ok;
}

// Creates a new file beside final, under final's name with ".tmp" and, if
// that is taken, a number added. Returns its descriptor and sets tmp, or
// returns -1 if none can be created.
int create_temp(const std::string& final_path, bool text, std::string& tmp) {
  for (int n = 0; n < 100; ++n) {
    tmp = final_path + ".tmp";
    if (n > 0) tmp += std::to_string(n);
    const int fd = create_new(tmp.c_str(), text);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool ByteSource::read_line(std::string& line) {
  line.clear();
  while (held_ > 0) {
    const int c = back_[--held_];
    line.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  while (pos_ < end_ || refill()) {
    const char* start = buf_ + pos_;
    const std::size_t avail = end_ - pos_;
    const void* nl = std::memchr(start, '\n', avail);
    const std::size_t take =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : avail;
    line.append(start, take);
    pos_ += take;
    if (nl != nullptr) return true;
  }
  return !line.empty();
}

bool ByteSource::refill() {
  pos_ = end_ = 0;
  if (done_) return false;
  const long n = fill(buf_, sizeof buf_);
  if (n <= 0) {
    done_ = true;
    failed_ = n < 0;
    return false;
  }
  end_ = static_cast<std::size_t>(n);
  return true;
}

long StringSource::fill(char* dst, std::size_t cap) {
  const std::size_t n = std::min({cap, chunk_, data_.size() - off_});
  data_.copy(dst, n, off_);
  off_ += n;
  return static_cast<long>(n);
}

FileSource::~FileSource() { close(); }

bool FileSource::open(const std::string& path) {
  close();
  fd_ = open_read(path.c_str(), true);
  if (fd_ < 0) return false;
  if (!refill() && failed()) {
    close();
    return false;
  }
  return true;
}

void FileSource::close() {
  if (fd_ >= 0) close_fd(fd_);
  fd_ = -1;
}

long FileSource::fill(char* dst, std::size_t cap) { return fd_ < 0 ? 0 : read_some(fd_, dst, cap); }

BankPaths bank_paths(const std::string& name) {
  const std::string base = name + dir_separator + name;
  return {base + ".bin", base + ".txt"};
}

bool plain_bank_name(const std::string& name) {
  return name != "." && name != ".." &&
         name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

bool create_folder(const std::string& name) {
  return make_dir(name.c_str()) == 0 || errno == EEXIST;
}

bool exists(const std::string& path) { return path_exists(path.c_str()); }

LoadBin load_bin(const std::string& path, BankBuffer& bank) {
  const int fd = open_read(path.c_str(), false);
  if (fd < 0) return LoadBin::cannot_open;
  char* dst = reinterpret_cast<char*>(bank.data());
  std::size_t got = 0;
  LoadBin result = LoadBin::ok;
  while (got < bank_size) {
    const long n = read_some(fd, dst + got, bank_size - got);
    if (n <= 0) {
      // A first read that fails means the file cannot be used at all, as
      // when a folder stands under its name.
      result = n < 0 && got == 0 ? LoadBin::cannot_open : LoadBin::short_read;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  close_fd(fd);
  return result;
}

void read_txt_lines(ByteSource& in, TxtLines& lines) {
  for (std::string& line : lines) {
    in.read_line(line);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
  }
}

bool load_txt(const std::string& path, TxtLines& lines) {
  FileSource in;
  if (!in.open(path)) return false;
  read_txt_lines(in, lines);
  return !in.failed();
}

std::string program_name(const std::string& line) {
  std::size_t begin = 0;
  while (begin < line.size() && is_space(line[begin])) ++begin;
  std::size_t end = begin;
  while (end < line.size() && !is_space(line[end]) && line[end] != ',') ++end;
  return line.substr(begin, end - begin);
}

WriteBank write_bank(const BankPaths& paths, const BankBuffer& bank, const TxtLines& lines) {
  std::string tmp_bin;
  int fd = create_temp(paths.bin, false, tmp_bin);
  if (fd < 0) return WriteBank::bin_cannot_create;
  if (!write_and_close(fd, reinterpret_cast<const char*>(bank.data()), bank_size)) {
    remove_file(tmp_bin.c_str());
    return WriteBank::bin_write_failed;
  }

  std::string text;
  for (const std::string& line : lines) text += line;
  std::string tmp_txt;
  fd = create_temp(paths.txt, true, tmp_txt);
  if (fd < 0) {
    remove_file(tmp_bin.c_str());
    return WriteBank::txt_cannot_create;
  }
  if (!write_and_close(fd, text.data(), text.size())) {
    remove_file(tmp_txt.c_str());
    remove_file(tmp_bin.c_str());
    return WriteBank::txt_write_failed;
  }

  if (!move_new(tmp_bin.c_str(), paths.bin.c_str())) {
    const bool taken = exists(paths.bin);
    remove_file(tmp_txt.c_str());
    remove_file(tmp_bin.c_str());
    return taken ? WriteBank::bin_exists : WriteBank::bin_cannot_create;
  }
  if (!move_new(tmp_txt.c_str(), paths.txt.c_str())) {
    const bool taken = exists(paths.txt);
    remove_file(tmp_txt.c_str());
    // The bin file under its own name is the one this run just moved there.
    remove_file(paths.bin.c_str());
    return taken ? WriteBank::txt_exists : WriteBank::txt_cannot_create;
  }
  return WriteBank::ok;
}
