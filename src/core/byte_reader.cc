/*
 * Serves bytes from given-back ones first, then from a 4096-byte buffer that refill() tops up
 * through fill() once it is used up. An end or error sticks in done_ until restart(), so a
 * finished source is not asked again. FileReader supplies fill() from a descriptor it owns.
 */
#include "core/byte_reader.h"

#include <algorithm>
#include <cstring>

#include "sys/files.h"

bool ByteReader::append_line(std::string& out, std::size_t cap) {
  while (held_ > 0 && out.size() < cap) {
    const int c = back_[--held_];
    out.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  // The cap is tested before refill(), so a full out causes no further read. False can therefore
  // mean cap or end of data, which the caller tells apart by out's size.
  while (out.size() < cap && (pos_ < end_ || refill())) {
    const char* start = buf_ + pos_;
    const std::size_t avail = std::min(end_ - pos_, cap - out.size());
    const void* nl = std::memchr(start, '\n', avail);
    const std::size_t take =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) + 1 : avail;
    out.append(start, take);
    pos_ += take;
    if (nl != nullptr) return true;
  }
  return false;
}

bool ByteReader::refill() {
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

void ByteReader::drop() {
  pos_ = end_ = 0;
  held_ = 0;
  done_ = true;
}

void ByteReader::restart() {
  pos_ = end_ = 0;
  held_ = 0;
  done_ = false;
  failed_ = false;
}

FileReader::~FileReader() { close(); }

bool FileReader::open(const std::string& path) {
  int fd = -1;
  (void)sys::open_read(path, fd);
  return adopt(fd);
}

bool FileReader::adopt(int fd) {
  // close() must come before restart(): its drop() sets done_, which would make the first refill()
  // return nothing.
  close();
  restart();
  fd_ = fd;
  at_offsets_ = false;
  if (fd_ < 0) return false;
  // An empty file also makes refill() return false, but without failed(), so it is accepted.
  if (!refill() && failed()) {
    close();
    return false;
  }
  return true;
}

bool FileReader::adopt_file(int fd) {
  close();
  restart();
  fd_ = fd;
  at_offsets_ = true;
  offset_ = 0;
  if (fd_ < 0) return false;
  const bool some = refill();
  // A first read of 100 bytes leaves offset_ at 100 and settles it; 0 or 4096 does not.
  const bool ended = some && offset_ < buffer_size;
  if (failed() || (!ended && !sys::is_regular(fd_))) {
    close();
    return false;
  }
  return true;
}

void FileReader::close() {
  if (fd_ >= 0) sys::close(fd_);
  fd_ = -1;
  drop();
}

long FileReader::fill(char* dst, std::size_t cap) {
  if (fd_ < 0) return 0;
  if (!at_offsets_) return sys::read(fd_, dst, cap);
  const long n = sys::read_at(fd_, dst, cap, offset_);
  if (n > 0) offset_ += static_cast<std::uint64_t>(n);
  return n;
}
