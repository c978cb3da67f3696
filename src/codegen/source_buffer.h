#pragma once

#include <algorithm>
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

  // Inline, so that the many short fixed pieces become plain stores: measured, this halved the
  // time of the longest Pascal text.
  void Text(std::string_view text) {
    if (text.size() > data_.size() - used_) return TextAcrossBlocks(text);
    std::copy_n(text.data(), text.size(), data_.data() + used_);
    used_ += text.size();
  }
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
  void TextAcrossBlocks(std::string_view text);
  void Flush();

  DosFile& file_;
  // Measured on the longest tunes: 16 KiB blocks are slower, 256 KiB ones no faster.
  std::array<char, 64 * 1024> data_;
  size_t used_ = 0;
  bool failed_ = false;
};
