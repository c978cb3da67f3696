#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "exchange/tune_format.h"

// An Arduino sketch that plays a note file once after reset with tone() and noTone(), at
// the note editor's playback tempo of 31 ms a slot, from a melody table in flash.

constexpr int kDefaultSpeakerPin = 8;
constexpr int kHighestSpeakerPin = 69;  // an Uno has 0 to 19 (A0 to A5 are 14 to 19), a Mega 69

// The lowest code tone() plays on an Uno: 32 Hz. Its timer 2 counts at most 256 steps of
// 1024 cycles a half wave at 16 MHz, so nothing below 31 Hz (code 11 is 30 Hz).
constexpr uint8_t kLowestToneCode = 12;

// The flash a melody table may take on an Uno: its 32 KiB less the 512-byte bootloader
// leave 31.5 KiB for the sketch, whose code (tone(), millis() and the start-up of the core)
// takes about 2.4 KiB; 28 KiB of table leave a margin for other versions of the core.
constexpr size_t kUnoTableBytes = 28 * 1024;

// One entry of the table: the tone in Hz (0 for a rest) and its length in ms, both 16 bits.
constexpr size_t kMelodyEntryBytes = 4;

struct ArduinoSketch {
  std::string text;
  size_t table_bytes;
  int dropped_count;  // groups below kLowestToneCode, written as rests
};

// `title_cells` is a title screen's 1920 code page 437 cells, or empty for no title.
ArduinoSketch ExportArduinoSketch(std::span<const uint8_t> notes, std::string_view tune_name,
                                  int speaker_pin, std::string_view title_cells);

// The writer of the table: --pin, and the title screen when given.
TuneWritten WriteArduinoTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
