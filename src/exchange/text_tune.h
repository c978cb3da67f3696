#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TuneRead;
struct TuneReadOptions;

// What the readers of tunes written as text (RTTTL, PLAY strings) have in common: the notes
// they give, the problem they report, and the note file made of the notes.

// One written note or rest: a code (kRestCode for a rest) and its length in slots. The
// readers take each length from the running total of the exact times, as the difference of
// the slots that the note's start and end round to, so that the lengths add up to the tune's
// time however many there are; a note shorter than half a slot may get none.
struct TextNote {
  uint8_t code;
  int64_t slot_count;
};

// Where the text goes wrong: line and column (in characters) from 1, and why, as one short
// phrase for an error line. Line 0 is a problem of the whole file, such as a tune that is
// not there.
struct TextProblem {
  int line = 0;
  int column = 0;
  std::string reason;
};

// A reader: the notes of the tune that `tune` chooses in a file of several (a number from 1,
// or a name; empty for the first; a format of one tune a file ignores it), or nothing, with
// `problem` saying why.
using TextTuneReader = std::optional<std::vector<TextNote>> (*)(std::string_view text,
                                                                std::string_view tune,
                                                                TextProblem& problem);

// The problem at byte `offset` of `text`, with its line and column.
TextProblem ProblemAt(std::string_view text, size_t offset, std::string reason);

// The note file of the notes: one code a slot, at most `max_slots` of them. A rest past the
// last note that fits is cut without a word; `lost_slot_count` says how many slots up to the
// end of the last note did not fit (0 when all of them did).
std::vector<uint8_t> NoteFileOf(std::span<const TextNote> notes, int max_slots,
                                int64_t& lost_slot_count);

// A note followed at once by a note of the same pitch ends a slot early, so that the speaker,
// which has no attack to strike a tone again, lets it be heard as two: the slot becomes a
// rest. A note of one slot keeps it (it would otherwise be lost).
void SeparateRepeatedNotes(std::vector<TextNote>& notes);

// The note file of a reader's notes, as the import takes it: repeated notes kept apart
// unless options.legato, at most `max_slots` slots, and a longer tune a fault of the whole
// file unless options.cut.
TuneRead TuneReadOf(std::vector<TextNote> notes, const TuneReadOptions& options, int max_slots);
