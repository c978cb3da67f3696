#pragma once

#include <cstdint>

// A key as the terminal names it, before it is given any PC's code: what KeyParser reads
// from the byte stream and PcKeyCodes turns into DOS key bytes.
enum class KeyName : uint8_t {
  kCharacter,  // a key that types `character` (a Unicode code point, control characters too)
  kKeypad,     // a key of the numeric keypad, which types `character` whatever is held with it
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kBackTab,   // Shift+Tab, which terminals send as a key of its own
  kFunction,  // F1..F12: `function_number`
};

struct TerminalKey {
  KeyName name = KeyName::kCharacter;
  char32_t character = 0;
  int function_number = 0;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// What the byte stream carries: keys, and the characters and line breaks of pasted text.
enum class TerminalInputKind : uint8_t { kKey, kPastedCharacter, kPastedLineBreak };

struct TerminalInput {
  TerminalInputKind kind;
  TerminalKey key;  // a pasted character is key.character
};
