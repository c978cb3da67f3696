#pragma once

#include <cstdint>
#include <string>

// Turns the byte stream of a terminal into DOS key bytes: a plain key gives its code, an
// extended key 0 and then its scan code. Knows the legacy xterm/VT escape sequences (CSI
// and SS3), the Linux console's function keys, the kitty protocol's CSI ... u forms, and
// UTF-8 text, which arrives as the code page 437 byte that shows the same character.
// It works byte by byte and keeps only its state, so a sequence may arrive in any pieces.
class KeyDecoder {
 public:
  // Appends the DOS key bytes that `byte` completes to `keys`.
  void Feed(uint8_t byte, std::string& keys);
  // The terminal went quiet in the middle of a sequence: an ESC alone is the ESC key,
  // a cut-off sequence or character is dropped.
  void Flush(std::string& keys);
  bool Pending() const { return state_ != State::kGround; }

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };

  void Ground(uint8_t byte, std::string& keys);
  void FinishCsi(uint8_t final_byte, std::string& keys);
  void FinishSs3(uint8_t final_byte, std::string& keys);

  State state_ = State::kGround;
  std::string params_;  // parameter and intermediate bytes of a CSI sequence
  char32_t utf8_value_ = 0;
  int utf8_left_ = 0;
};
