#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "exchange/text_tune.h"

// RTTTL as it circulates: "name:defaults:notes", the defaults d (duration, 4 when missing),
// o (octave, 6) and b (beats a minute, 63) in any order or left out, each note
// [duration]letter[#][.][octave][.] with the dot before or after the octave, h for b, p for
// a rest; any case; blanks and line breaks between the parts. A file may hold many tunes,
// one a line: a line with a ':' begins the next tune once the one before has its notes, any
// other line goes on with them.

// The tune chosen by `tune`: its number from 1, or its name in any case; empty for the first.
// A note code is the note's octave x 12 + its semitone (a4 is code 57, A 440).
std::optional<std::vector<TextNote>> ReadRtttl(std::string_view text, std::string_view tune,
                                               TextProblem& problem);

// Whether the text begins as RTTTL does: a name, a ':', a defaults section (perhaps empty)
// and a second ':'.
bool LooksLikeRtttl(std::string_view text);

// The reader of the table: --tune chooses the tune, --cut keeps the first slots of a long one.
TuneRead ReadRtttlTune(std::string_view bytes, const TuneReadOptions& options);
