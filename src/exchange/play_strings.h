#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/play_language.h"
#include "exchange/tune_beat.h"
#include "exchange/tune_format.h"

// BASIC's music macro language, the strings of its PLAY statement ("T120 O3 L8 C D E"), in
// both directions. Octave 3 starts with middle C (code 48), as BASIC's own manuals have it.

// A string stays within what a BASIC line holds (255 characters) with its statement around
// it: `65529 play "` and the closing quote take 13.
constexpr size_t kPlayStringMaxChars = 240;

struct PlayExport {
  std::vector<std::string> strings;  // each at most kPlayStringMaxChars, without quotes
  int dropped_count = 0;             // groups outside O0..O6 written as rests
  TuneBeat beat{};                   // the beat found, when it was looked for
  bool at_beat = false;              // written at that beat, not slot-exact
  std::string beat_notice;           // the notes the grid moved (--quantize), or empty
};

// The tune as PLAY strings. Each starts with its own tempo, ML (so that a group sounds its
// whole length), octave and default length, so it plays the same wherever it stands. The
// tempo and lengths are the tune's beat when that reads back as the same note file (or
// `request` asks to quantize), else T120, where L64 is one slot.
PlayExport ExportPlayStrings(std::span<const uint8_t> notes, const BeatRequest& request = {});

// The strings one to a line, each line ending in CR LF.
std::string PlayStringsText(const std::vector<std::string>& strings);
// A program for QBasic, QB64 and PC-BASIC (line numbers, as GW-BASIC wants them) that plays
// the strings, one PLAY statement each.
std::string PlayBasicProgram(const std::vector<std::string>& strings, std::string_view source_name);

// The writer of the table: the strings, or with --basic the program.
TuneWritten WritePlayTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
