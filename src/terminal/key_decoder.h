#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices.h"

// Turns the byte stream of a terminal into DOS key bytes: a plain key gives its code, an
// extended key 0 and then its scan code. Knows the legacy xterm/VT escape sequences (CSI
// and SS3), the Linux console's function keys, the kitty protocol's CSI ... u forms, and
// UTF-8 text, which arrives as the code page 437 byte that shows the same character.
// An ESC that the next key follows at once (before Flush) is the Alt key held with it, as
// terminals send Alt+key; it gives the PC's Alt code. A bracketed paste comes out as text,
// never as keys. It works byte by byte and keeps only its state, so a sequence may arrive in
// any pieces.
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
  bool Pending() const { return state_ != State::kGround; }
  bool InPaste() const { return in_paste_; }
  // A paste whose end mark never came: what follows is keys again.
  void EndPaste();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8 };
  using Inputs = std::vector<KeyInput>;

  void Ground(uint8_t byte, Inputs& out);
  void FinishCsi(uint8_t final_byte, Inputs& out);
  void FinishSs3(uint8_t final_byte, Inputs& out);
  void PasteByte(uint8_t byte, Inputs& out);
  void PasteText(uint8_t byte, Inputs& out);

  State state_ = State::kGround;
  std::string params_;  // parameter and intermediate bytes of a CSI sequence
  char32_t utf8_value_ = 0;
  int utf8_left_ = 0;
  bool alt_character_ = false;  // the UTF-8 character under way was typed with Alt
  bool in_paste_ = false;
  size_t end_mark_matched_ = 0;  // bytes of the paste's end mark seen so far
  bool after_cr_ = false;        // in a paste, a LF right after a CR is the same line break
};
