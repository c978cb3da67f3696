#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "exchange/tune_format.h"

// A POSIX shell script that plays a note file on the PC speaker with beep(1), in the syntax
// of beep 1.4, at the note editor's playback tempo of 31 ms a slot.

// The longest `beep` line in bytes. Each line is one run of beep, which takes about 20 ms to
// open the device, heard as a gap; so lines are as long as a command may safely be. Linux
// gives arguments and environment together ARG_MAX, 2 MiB with the usual 8 MiB stack, and
// counts each argument's 8-byte pointer too: 100 KiB of options (" -n -f 523 -l 62" is five
// words in 16 bytes) take some 350 KiB of it.
constexpr size_t kBeepLineBytes = 100 * 1024;

std::string BeepScript(std::span<const uint8_t> notes, std::string_view source_name);

// The writer of the table: a script, to be written with execute permission.
TuneWritten WriteBeepTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
