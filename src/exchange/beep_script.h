#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A POSIX shell script that plays a note file on the PC speaker with beep(1), in the syntax
// of beep 1.4, at the note editor's playback tempo of 31 ms a slot.

constexpr int kBeepNotesPerLine = 100;

std::string BeepScript(std::span<const uint8_t> notes, std::string_view source_name);
