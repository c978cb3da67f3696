#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "exchange/tune_beat.h"
#include "exchange/tune_format.h"

// ABC 2.1, the text notation of folk and session tunes: one tune with X:1, T: `title`, M:
// and L: and Q: from the tune's beat, K: the major key that leaves the fewest notes outside
// it, bars of the meter with ties across bar lines, and a line break every four bars.
// Middle C (code 48) is C, the octave above it c, then c', and below C,.

struct AbcExport {
  std::string text;
  TuneBeat beat{};
  std::string beat_notice;  // the notes the grid moved, or empty
};

AbcExport ExportAbc(std::span<const uint8_t> notes, std::string_view title,
                    const BeatRequest& request = {});

// Why a --name cannot be a tune's title: it has no letter or digit. "" when it can.
std::string AbcTitleProblem(const std::string& title);

// The writer of the table: the title is --name, or the note file's name without its folder
// and extension.
TuneWritten WriteAbcTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
