#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A POSIX shell script that plays a note file on the PC speaker with beep(1), in the syntax
// of beep 1.4, at the note editor's playback tempo of 31 ms a slot.

// The longest `beep` line in bytes. Each line is one run of beep, which takes about 20 ms to
// open the device, heard as a gap; so lines are as long as a command may safely be: far
// below the kernel's ARG_MAX (at least 128 KiB, usually 2 MiB, arguments and environment
// together), with room left for the environment.
constexpr size_t kBeepLineBytes = 100 * 1024;

std::string BeepScript(std::span<const uint8_t> notes, std::string_view source_name);
