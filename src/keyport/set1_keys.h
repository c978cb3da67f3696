#pragma once

#include <cstdint>
#include <optional>

// Scan code set 1, as the PC keyboard controller shows it at port 60h: a key press gives the
// key's make code (ESC 1, the digit row 2..13, Q 16, A 30, Z 44, Space 57, F1 59 ...), its
// release the make code + 128.
constexpr uint8_t kReleaseBit = 0x80;
constexpr uint8_t kEscMakeCode = 1;

constexpr uint8_t Released(uint8_t make_code) {
  return static_cast<uint8_t>(make_code | kReleaseBit);
}

// What the port shows when a recording begins before any key has been touched: on the PC,
// the release of the A that chose the command. Above 143, so it records as silence.
constexpr uint8_t kNoKeyHeld = Released(30);
static_assert(kNoKeyHeld > 143);

// The make code of the key that types `character` on a US keyboard, shifted or not
// (letters in either case, "1" and "!" alike). ESC, ENTER, Tab and Backspace (8 and 127)
// are their keys; Ctrl with a letter (1..26) is that letter's key.
std::optional<uint8_t> MakeCodeOfCharacter(char32_t character);
