#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos_file.h"

// Collects generated program text and hands it to the output file in large blocks, so that
// tens of thousands of short statements cost a few dozen writes. Every write is checked;
// after the first failure nothing more is written, and what went out before stays.
class SourceBuffer {
 public:
  explicit SourceBuffer(DosFile& file) : file_(file) {}
  SourceBuffer(const SourceBuffer&) = delete;
  SourceBuffer& operator=(const SourceBuffer&) = delete;

  void Text(std::string_view text);
  void Char(char c) {
    if (used_ == data_.size()) Flush();
    data_[used_++] = c;
  }
  // Decimal, no padding.
  void Number(uint32_t value);
  // Ends the line with CR LF, as every generated text does, the last line too.
  void EndLine() { Text("\r\n"); }
  void Line(std::string_view text = {}) {
    Text(text);
    EndLine();
  }

  // Writes what is still held; false if this or any earlier write failed.
  bool Finish();

 private:
  void Flush();

  DosFile& file_;
  // Writing is about a tenth of the work in blocks of this size; larger blocks gain nothing.
  std::array<char, 64 * 1024> data_;
  size_t used_ = 0;
  bool failed_ = false;
};
