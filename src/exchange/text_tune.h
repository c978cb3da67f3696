#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/text_characters.h"
#include "exchange/tune_format.h"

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

// Where the text goes wrong, as for every format; line 0 is a problem of the whole file,
// such as a tune that is not there.
using TextProblem = TuneFault;

// More than any tune or collection written as text needs: 62515 slots of RTTTL notes are
// under 500 kB, and 2000 tunes of a collection about as much.
constexpr size_t kMaxTextBytes = size_t{16} << 20;
constexpr std::string_view kTextTooLong = "more than 16 MiB, too long for a tune written as text";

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

// The read of a tune written as text: its note file, repeated notes kept apart unless
// options.legato, or unless options.cut the fault of a tune longer than a note file holds.
TuneRead TuneReadOf(std::vector<TextNote> notes, const TuneReadOptions& options);

// A reader and a sniffer of the table that see the file as UTF-8 text: a file saved as UTF-16
// is read as the same text, and its faults are at the same lines and columns.
template <TuneRead (*Read)(std::string_view, const TuneReadOptions&)>
TuneRead ReadAsText(std::string_view bytes, const TuneReadOptions& options) {
  std::string storage;
  return Read(Utf8TextOf(bytes, storage), options);
}

// A sniffer is asked again each time more of a file is read: of UTF-16 it sees the text of
// the start only, which is converted each time.
constexpr size_t kSniffedUtf16Bytes = 4096;

template <bool (*Sniff)(std::string_view)>
bool SniffAsText(std::string_view bytes) {
  std::string storage;
  const std::string_view start = Utf8TextOf(bytes.substr(0, kSniffedUtf16Bytes), storage);
  return Sniff(start.data() == bytes.data() ? bytes : start);
}
