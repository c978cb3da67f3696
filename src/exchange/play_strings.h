#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/tune_format.h"

// BASIC's music macro language, the strings of its PLAY statement ("T120 O3 L8 C D E"), in
// both directions. Octave 3 starts with middle C (code 48), as BASIC's own manuals have it.

// The octaves PLAY can reach: O0 C (code 12, 32 Hz) to O6 B (code 95, 3951 Hz).
constexpr uint8_t kLowestPlayCode = 12;
constexpr uint8_t kHighestPlayCode = 95;

// At T120 an L64 note lasts 60 / 120 / 16 s = 1/32 s: one slot. Every length is then an
// exact sum of L64, L32 ... L1 notes and their dotted forms.
constexpr int kPlayTempo = 120;
constexpr int kSlotsPerWholeNote = 64;

// A string stays within what a BASIC line holds (255 characters) with its statement around
// it: `65529 play "` and the closing quote take 13.
constexpr size_t kPlayStringMaxChars = 240;

struct PlayExport {
  std::vector<std::string> strings;  // each at most kPlayStringMaxChars, without quotes
  int dropped_count = 0;             // groups outside O0..O6 written as rests
};

// The tune as PLAY strings. Each starts with its own tempo, ML (so that a group sounds its
// whole length), octave and default length, so it plays the same wherever it stands.
PlayExport ExportPlayStrings(std::span<const uint8_t> notes);

// The strings one to a line, each line ending in CR LF.
std::string PlayStringsText(const std::vector<std::string>& strings);
// A program for QBasic, QB64 and PC-BASIC (line numbers, as GW-BASIC wants them) that plays
// the strings, one PLAY statement each.
std::string PlayBasicProgram(const std::vector<std::string>& strings, std::string_view source_name);

// The writer of the table: the strings, or with --basic the program.
TuneWritten WritePlayTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
