/*
 * Gathers six bits from each continuation byte and gives the character with the last one.
 */
#include "terminal/utf8_decoder.h"

std::optional<char32_t> Utf8Decoder::Feed(uint8_t byte) {
  if (Continues(byte)) {
    value_ = (value_ << 6) | (byte & 0x3F);
    // E0 80 80 comes to 0, below the 0x800 that three bytes require, and is dropped.
    if (--left_ > 0 || value_ < least_) return std::nullopt;
    return value_;
  }
  left_ = 0;
  if (byte < 0x80) return byte;
  if (byte >= 0xC2 && byte <= 0xDF) {
    value_ = byte & 0x1F;
    least_ = 0x80;
    left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    value_ = byte & 0x0F;
    least_ = 0x800;
    left_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    value_ = byte & 0x07;
    least_ = 0x10000;
    left_ = 3;
  }
  return std::nullopt;
}
