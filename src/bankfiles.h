// How a bank lies on disk: its paths, its folder, and the reading and
// writing of its bin file and txt file. Every difference between the
// systems fxbank runs on is kept in this unit.
#ifndef FXBANK_BANKFILES_H_
#define FXBANK_BANKFILES_H_

#include <cstddef>
#include <string>
#include <utility>

#include "fxbank.h"

// The character between a bank's folder and its file names.
#ifdef _WIN32
constexpr char dir_separator = '\\';
#else
constexpr char dir_separator = '/';
#endif

// A stream of bytes read through a buffer, with room to give back the few
// bytes a reader looks ahead.
class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;

  // The next byte as 0 to 255, or -1 at the end of the data or after a
  // read error.
  int get() {
    if (held_ > 0) return back_[--held_];
    if (pos_ == end_ && !refill()) return -1;
    return static_cast<unsigned char>(buf_[pos_++]);
  }

  // Replaces line with the bytes up to and including the next newline, or
  // up to the end of the data. False if the data had ended already.
  bool read_line(std::string& line);

  // Gives back byte c, so that the next get() returns it. Up to three bytes
  // can be held back at a time.
  void unget(int c) { back_[held_++] = c; }

  // True once a read has failed; the data then ends there.
  bool failed() const { return failed_; }

 protected:
  // Reads up to cap bytes into dst: returns the count, 0 at the end of the
  // data, or -1 on a read error.
  virtual long fill(char* dst, std::size_t cap) = 0;

  // Reads the next buffer full; false at the end of the data or on error.
  bool refill();

 private:
  char buf_[4096] = {};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool done_ = false;
  bool failed_ = false;
  int back_[3] = {};
  int held_ = 0;
};

// Bytes held in memory, handed out at most chunk bytes at a time, as a
// file may hand them out.
class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string data, std::size_t chunk = static_cast<std::size_t>(-1))
      : data_(std::move(data)), chunk_(chunk == 0 ? 1 : chunk) {}

 protected:
  long fill(char* dst, std::size_t cap) override;

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t off_ = 0;
};

// A file opened for reading in text mode (the system's line ends become a
// newline), closed when the source is destroyed.
class FileSource : public ByteSource {
 public:
  FileSource() = default;
  ~FileSource() override;

  // Opens path and reads its first buffer full. False if the file cannot be
  // opened or that first read fails (as it does on a folder), so a file
  // that opens can also be read.
  bool open(const std::string& path);

  // Closes the file; a later get() returns -1.
  void close();

 protected:
  long fill(char* dst, std::size_t cap) override;

 private:
  int fd_ = -1;
};

// The paths of a bank's two files, formed from its name: NAME/NAME.bin and
// NAME/NAME.txt, with the system's separator.
struct BankPaths {
  std::string bin;
  std::string txt;
};
BankPaths bank_paths(const std::string& name);

// True if name can name a source bank: it stays one folder inside the
// working directory. It holds no separator of either system, no drive
// colon and no zero byte, and is not "." or "..".
bool plain_bank_name(const std::string& name);

// Creates the bank's folder, one level. True if it was created or if
// anything already exists under that name.
bool create_folder(const std::string& name);

// True if anything at all is at path: a file of any kind, a folder or a
// link, readable or not, even a link that leads nowhere.
bool exists(const std::string& path);

enum class LoadBin { ok, cannot_open, short_read };

// Reads the first bank_size bytes of the bin file at path into bank. Bytes
// after them are neither read nor an error.
LoadBin load_bin(const std::string& path, BankBuffer& bank);

// Reads the first eight lines of in into lines: each whole, with its
// newline, and a newline added to a last line that lacks one. Lines that
// the data does not reach hold only a newline.
void read_txt_lines(ByteSource& in, TxtLines& lines);

// Reads the txt file at path into lines as read_txt_lines does. False if it
// cannot be opened or read.
bool load_txt(const std::string& path, TxtLines& lines);

// The program name of a txt line: its first word (leading whitespace
// skipped) up to its first comma, the whole word if it holds no comma, and
// empty if the line holds no word.
std::string program_name(const std::string& line);

enum class WriteBank {
  ok,
  bin_cannot_create,
  bin_write_failed,
  bin_exists,
  txt_cannot_create,
  txt_write_failed,
  txt_exists,
};

// Writes a new bank's bin file and txt file at paths. Each file is written
// in full under a temporary name in the bank's folder and then moved to its
// own name, which never replaces anything found there. On any failure
// neither file of the new bank is left behind.
WriteBank write_bank(const BankPaths& paths, const BankBuffer& bank, const TxtLines& lines);

#endif  // FXBANK_BANKFILES_H_
