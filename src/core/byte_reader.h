// Reading a file's bytes through a buffer, with room to give back the few
// bytes a reader looks ahead.
#ifndef FXBANK_CORE_BYTE_READER_H_
#define FXBANK_CORE_BYTE_READER_H_

#include <cstddef>
#include <cstdint>
#include <string>

class ByteReader {
 public:
  // The buffer is left unset: only bytes that a read has put there are used.
  // cppcheck-suppress uninitMemberVar
  ByteReader() = default;
  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;
  virtual ~ByteReader() = default;

  // The next byte as 0 to 255, or -1 at the end of the data or after a
  // read error.
  int get() {
    if (held_ > 0) return back_[--held_];
    if (pos_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }

  // Gives back byte c (0 to 255), so that the next get() returns it. Up to
  // three bytes can be held back at a time; the last given back comes first.
  void unget(int c) { back_[held_++] = c; }

  // Appends to out the bytes up to and including the next newline, but no
  // more than out holds cap bytes. True if a newline was appended.
  bool append_line(std::string& out, std::size_t cap);

  // True once a read has failed; the data then ends there.
  bool failed() const { return failed_; }

 protected:
  // Reads up to cap bytes into dst: returns the count, 0 at the end of the
  // data, or -1 on a read error.
  virtual long fill(char* dst, std::size_t cap) = 0;

  // Reads the next buffer full; false at the end of the data or on error.
  bool refill();

  // Forgets every byte buffered or given back: get() returns -1 from here
  // on, until restart().
  void drop();

  // Starts afresh on new data: nothing buffered, not ended, not failed.
  void restart();

  // What one fill is asked for at most.
  static constexpr std::size_t buffer_size = 4096;

 private:
  char buf_[buffer_size];  // only bytes up to end_ are ever read
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
  bool failed_ = false;
  int back_[3] = {};
  int held_ = 0;
};

// A file read as bytes, closed when the reader is destroyed.
class FileReader : public ByteReader {
 public:
  FileReader() = default;
  ~FileReader() override;

  // Opens path and reads its first buffer full. False if the file cannot be
  // opened or that first read fails (as it does on a folder), so a file
  // that opens can also be read.
  bool open(const std::string& path);

  // Takes over fd, open for reading, and goes on as open does once it has
  // opened the file.
  bool adopt(int fd);

  // Takes over fd, opened by sys::open_file, and goes on as adopt does, for
  // a regular file alone: false if fd is open on anything else (a FIFO, a
  // folder, a device), as its first read tells. A first read that gives
  // fewer bytes than the buffer holds, and more than none, has met the end
  // of a regular file; one that gives none, or a buffer full, leaves that
  // open, and the system is asked then.
  bool adopt_file(int fd);

  // Closes the file and drops the bytes read ahead: a later get() returns
  // -1, and failed() still says whether a read had failed.
  void close();

 protected:
  long fill(char* dst, std::size_t cap) override;

 private:
  int fd_ = -1;
  bool at_offsets_ = false;  // read with sys::read_at, from offset_
  std::uint64_t offset_ = 0;
};

#endif  // FXBANK_CORE_BYTE_READER_H_
