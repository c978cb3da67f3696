/*
 * Handles what the inline methods pass on: text that does not fit the block, numbers, and the
 * writes to the file.
 */
#include "codegen/source_buffer.h"

#include <algorithm>
#include <charconv>

void SourceBuffer::TextAcrossBlocks(std::string_view text) {
  while (!text.empty()) {
    if (used_ == data_.size()) Flush();
    size_t take = std::min(text.size(), data_.size() - used_);
    std::copy_n(text.data(), take, data_.data() + used_);
    used_ += take;
    text.remove_prefix(take);
  }
}

void SourceBuffer::Number(uint32_t value) {
  // Ten digits hold the largest value, 4294967295.
  char digits[10];
  std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  Text(std::string_view(digits, static_cast<size_t>(end.ptr - digits)));
}

void SourceBuffer::Flush() {
  if (!failed_ && used_ > 0) failed_ = !file_.WriteText(std::string_view(data_.data(), used_));
  // Emptied even after a failure, so that the loop in TextAcrossBlocks still finds room and ends.
  used_ = 0;
}

bool SourceBuffer::Finish() {
  Flush();
  return !failed_;
}
