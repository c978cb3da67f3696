#pragma once

#include <string_view>

#include "exchange/tune_format.h"

// ABC 2.1 as musicians write one-voice tunes: a file of tunes, each from its X: line to the
// next blank line; the header fields X: T: M: L: Q: K: (with their defaults when one is
// missing: L: from the meter, Q:1/4=120, K:C); notes, rests, bar rests, lengths, broken
// rhythm, accidentals to the bar line, ties, tuplets, repeats and endings played out in
// full, chords, inline fields and voices. Decorations, slurs, chord symbols, annotations,
// lyrics and grace notes are read and left out: a grace note takes no time from the note it
// leads to, as the tune's own bars count it.

// The tune that options.tune chooses (its X: number, else its T: in any case; the first when
// empty) and the voice that options.voice chooses (numbered from 1 in the order the voices
// first hold music, a voice of rests alone not counted; 0 the first), as a note file: C is
// middle C (code 48), a4 code 57. A chord gives its highest note. A note followed at once by
// the same pitch ends a slot early unless options.legato. A number alone in Q: counts the
// unit length (L:) a minute, as the standard has it.
TuneRead ReadAbc(std::string_view bytes, const TuneReadOptions& options);

// Whether the text is ABC by its content: it begins with "%abc", or a line of its first
// 64 KiB begins with "X:" and a number and a later one with "K:".
bool LooksLikeAbc(std::string_view bytes);
