#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "exchange/tune_format.h"
#include "exchange/tune_beat.h"

// A MusicXML 3.1 partwise score of a note file: one part at the tune's beat (its tempo mark,
// its meter, bars of that meter and the note values as written), or, with `request.exact`,
// in 4/4 where a thirty-second note is one slot, so that a bar is 32 slots and a quarter
// note, at 240 a minute, lasts 8.

struct MusicXmlExport {
  std::string text;
  int dropped_count = 0;    // groups above octave 9, which MusicXML cannot spell, written as rests
  TuneBeat beat{};          // the beat written, unless slot-exact
  std::string beat_notice;  // the notes the grid moved, or empty
};

MusicXmlExport ExportMusicXml(std::span<const uint8_t> notes, std::string_view title,
                              const BeatRequest& request = {});

// The writer of the table.
TuneWritten WriteMusicXmlTune(std::span<const uint8_t> notes, const TuneWriteOptions& options);
