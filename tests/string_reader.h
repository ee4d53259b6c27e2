// Readers of bytes held in memory, the tests' stand-ins for a file: one
// that hands out its bytes at most chunk bytes at a time, as a file may, and
// then ends or fails as a read error would; and one that never ends.
#ifndef FXBANK_TESTS_STRING_READER_H_
#define FXBANK_TESTS_STRING_READER_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "core/byte_reader.h"

class StringReader : public ByteReader {
 public:
  explicit StringReader(std::string data, std::size_t chunk = static_cast<std::size_t>(-1),
                        bool fails_at_end = false)
      : data_(std::move(data)), chunk_(chunk == 0 ? 1 : chunk), fails_at_end_(fails_at_end) {}

 protected:
  long fill(char* dst, std::size_t cap) override {
    if (fails_at_end_ && off_ == data_.size()) return -1;
    const std::size_t n = std::min({cap, chunk_, data_.size() - off_});
    data_.copy(dst, n, off_);
    off_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string data_;
  std::size_t chunk_;
  bool fails_at_end_;
  std::size_t off_ = 0;
};

// The byte c, as /dev/zero gives zeros: without end for any reader that
// keeps to its bounds, and counting what it gave. So that a reader that
// does not keep to them fails its test rather than the machine, it ends
// after 16 MiB all the same.
class EndlessReader : public ByteReader {
 public:
  explicit EndlessReader(char c) : c_(c) {}
  std::size_t given() const { return given_; }

 protected:
  long fill(char* dst, std::size_t cap) override {
    if (given_ >= (std::size_t{16} << 20)) return 0;
    std::fill(dst, dst + cap, c_);
    given_ += cap;
    return static_cast<long>(cap);
  }

 private:
  char c_;
  std::size_t given_ = 0;
};

#endif  // FXBANK_TESTS_STRING_READER_H_
