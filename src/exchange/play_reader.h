#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/tune_format.h"

// Reads the tunes of BASIC's PLAY statement into note codes, octave 3 starting with middle C
// as in play_strings.h.

struct PlayImport {
  std::string error;  // "" when `notes` holds the tune
  int line = 0;       // where the error is, from 1; 0 when it concerns the whole text
  int column = 0;
  std::vector<uint8_t> notes;
  int lost_count = 0;  // notes too short to end in a slot of their own, left out
};

// Raw PLAY strings, one a line (blank lines and, as hxtools' qplay has them, lines starting
// with "#" are skipped), or a BASIC program, whose `PLAY "..."` statements are read and whose other
// statements are not. The state (tempo, octave, length, articulation) runs on from one
// string to the next, as in BASIC. Lengths become slots from the running time, so that
// rounding never adds up; MN's last eighth and MS's last quarter of a note are rests.
PlayImport ImportPlayStrings(std::string_view text);

// The reader of the table; it takes no options of its own.
TuneRead ReadPlayTune(std::string_view bytes, const TuneReadOptions& options);
