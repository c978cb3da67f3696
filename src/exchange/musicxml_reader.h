#pragma once

#include <string_view>

#include "exchange/tune_format.h"

// MusicXML scores in: partwise and timewise text (.musicxml, .xml) and the compressed
// container (.mxl). One part, one voice of it (or every voice), as it sounds: durations by
// the running <divisions>, <backup> and <forward>, chords, ties, tuplets through their
// durations, tempo from <sound tempo> and <metronome> (120 a quarter until the first),
// transposing instruments at their sounding pitch, repeats, endings and the jumps that
// <sound> marks (D.C., D.S., Fine, To Coda) played out in full. Grace and cue notes are
// left out; unpitched (percussion) parts are never read. The voice is made by the shared
// reduction of exchange/one_voice.h.

// Whether the bytes are a MusicXML score by their content: a <score-partwise> or
// <score-timewise> root near the start, or the zip container of one.
bool LooksLikeMusicXml(std::string_view bytes);

// Reads `part`, `voice`, `transpose_semitones`, `cut`, `chords`, `arpeggio_slots` and
// `legato` of the options.
TuneRead ReadMusicXml(std::string_view bytes, const TuneReadOptions& options);
