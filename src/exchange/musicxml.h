#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "exchange/tune_format.h"

// A MusicXML 3.1 partwise score of a note file: one part in 4/4 where a thirty-second note is
// one slot, so that a bar is 32 slots and a quarter note, at 240 a minute, lasts 8.

struct MusicXmlExport {
  std::string text;
  int dropped_count;  // groups above octave 9, which MusicXML cannot spell, written as rests
};

MusicXmlExport ExportMusicXml(std::span<const uint8_t> notes, std::string_view title);

// The writer of the table.
TuneWritten WriteMusicXmlTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
