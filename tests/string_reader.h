// A reader of bytes held in memory, handed out at most chunk bytes at a
// time, as a file may hand them out: the tests' stand-in for a file.
#ifndef FXBANK_TESTS_STRING_READER_H_
#define FXBANK_TESTS_STRING_READER_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>

#include "reader.h"

class StringReader : public ByteReader {
 public:
  explicit StringReader(std::string data, std::size_t chunk = static_cast<std::size_t>(-1))
      : data_(std::move(data)), chunk_(chunk == 0 ? 1 : chunk) {}

 protected:
  long fill(char* dst, std::size_t cap) override {
    const std::size_t n = std::min({cap, chunk_, data_.size() - off_});
    data_.copy(dst, n, off_);
    off_ += n;
    return static_cast<long>(n);
  }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t off_ = 0;
};

#endif  // FXBANK_TESTS_STRING_READER_H_
