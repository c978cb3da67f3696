#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Code page 437, the character set of the PC's text screen, with the glyphs the display
// shows for the control codes 1..31 and 127 too. Cell 0 shows as a blank.
extern const std::array<char32_t, 256> Cp437ToUnicode;

// The code page 437 byte that shows this character, if there is one. Printable ASCII maps
// to itself; the control glyphs (smiley, note, arrows ...) map to 1..31 and 127.
std::optional<uint8_t> UnicodeToCp437(char32_t character);

// Appends the UTF-8 bytes of a character of the table (all of them lie below U+10000).
void AppendUtf8(char32_t character, std::string& text);

// Screen cells as UTF-8 text: every byte through the table, control glyphs included.
std::string Cp437ToUtf8(std::string_view cells);
