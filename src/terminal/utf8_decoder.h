#pragma once

#include <cstdint>
#include <optional>

// Decodes UTF-8 a byte at a time, for a byte stream that may stop anywhere. A byte that breaks
// off a character under way drops that character and counts afresh; a byte that can begin no
// character, and an overlong form, are dropped. Code points are not checked further: the code
// page 437 lookup refuses what it cannot show.
class Utf8Decoder {
 public:
  // The character that `byte` completes: an ASCII byte is one at once.
  std::optional<char32_t> Feed(uint8_t byte);
  // A character is under way.
  bool Pending() const { return left_ > 0; }
  // `byte` carries on the character under way (otherwise Feed drops that character).
  bool Continues(uint8_t byte) const { return left_ > 0 && (byte & 0xC0) == 0x80; }
  void Reset() { left_ = 0; }

 private:
  char32_t value_ = 0;
  char32_t least_ = 0;  // the smallest code point that needs this many bytes
  int left_ = 0;
};
