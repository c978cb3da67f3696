#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices.h"
#include "terminal/key_parser.h"

// Turns the byte stream of a terminal into DOS key bytes, in two stages: KeyParser reads the
// bytes as neutral keys and pasted text (escape sequences, UTF-8, bracketed pastes), and
// AppendPcKeyCodes gives each the PC's codes. A plain key gives its code, an extended key 0 and
// then its scan code; a typed UTF-8 character arrives as the code page 437 byte that shows the
// same character. An ESC that the next key follows at once (before Flush) is the Alt key held
// with it, as terminals send Alt+key; it gives the PC's Alt code. A bracketed paste comes out
// as text, never as keys. A sequence may arrive in any pieces.
class KeyDecoder {
 public:
  // Appends the keys and text that `byte` completes to `inputs`.
  void Feed(uint8_t byte, std::vector<KeyInput>& inputs);
  // The same for a reader of keys alone: only the DOS key bytes of keys, text left out.
  void Feed(uint8_t byte, std::string& keys);
  // The terminal went quiet in the middle of a sequence: an ESC alone is the ESC key,
  // a cut-off sequence or character is dropped. A paste goes on.
  void Flush(std::vector<KeyInput>& inputs);
  void Flush(std::string& keys);
  // In the middle of a sequence that the escape delay decides.
  bool Pending() const { return parser_.Pending(); }
  bool InPaste() const { return parser_.InPaste(); }
  // A paste whose end mark never came: what follows is keys again.
  void EndPaste() { parser_.EndPaste(); }

 private:
  KeyParser parser_;
  KeyParser::Inputs parsed_;  // kept between bytes only to spare an allocation a byte
};
