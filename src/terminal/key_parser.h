#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/terminal_key.h"
#include "terminal/utf8_decoder.h"

// The first stage of reading a terminal's keys: its byte stream into neutral keys and pasted
// text. Knows the legacy xterm/VT escape sequences (CSI and SS3), the Linux console's function
// keys, the kitty protocol's CSI ... u forms and xterm's modifyOtherKeys, UTF-8, and bracketed
// pastes. An ESC that the next key follows at once (before Flush) is the Alt key held with it,
// as terminals send Alt+key, and so is an ESC before a whole key sequence (ESC ESC [ C). It
// works byte by byte and keeps only its state, so a sequence may arrive in any pieces.
class KeyParser {
 public:
  using Inputs = std::vector<TerminalInput>;

  // Appends the keys and pasted text that `byte` completes.
  void Feed(uint8_t byte, Inputs& out);
  // The terminal went quiet in the middle of a sequence: an ESC alone is the ESC key,
  // a cut-off sequence or character is dropped. A paste goes on.
  void Flush(Inputs& out);
  // In the middle of a sequence that the escape delay decides.
  bool Pending() const { return !in_paste_ && (state_ != State::kGround || utf8_.Pending()); }
  bool InPaste() const { return in_paste_; }
  // A paste whose end mark never came: what follows is keys again.
  void EndPaste();

  // Where an escape sequence began: CSI (ESC [), SS3 (ESC O) or the Linux console's
  // function keys (ESC [ [).
  enum class Introducer : uint8_t { kCsi, kSs3, kLinux };

 private:
  enum class State : uint8_t { kGround, kEscape, kCsi, kSs3, kLinuxFunction };

  void Ground(uint8_t byte, Inputs& out);
  void Escape(uint8_t byte, Inputs& out);
  void Csi(uint8_t byte, Inputs& out);
  void FinishSequence(Introducer introducer, uint8_t final_byte, Inputs& out);
  void EndSequence(std::optional<TerminalKey> key, Inputs& out);
  void CutSequence(uint8_t byte, Inputs& out);
  void StartPaste();
  void PasteByte(uint8_t byte, Inputs& out);
  void PasteText(uint8_t byte, Inputs& out);

  State state_ = State::kGround;
  bool escape_before_ = false;  // in kEscape: an ESC came right before this one
  bool alt_sequence_ = false;   // the sequence under way came right after an ESC of its own
  std::string params_;          // parameter and intermediate bytes of a CSI sequence
  Utf8Decoder utf8_;            // typed and pasted characters alike
  bool alt_character_ = false;  // the UTF-8 character under way was typed with Alt
  bool in_paste_ = false;
  size_t end_mark_matched_ = 0;  // bytes of the paste's end mark seen so far
  bool after_cr_ = false;        // in a paste, a LF right after a CR is the same line break
};
