/*
 * Turns the notes of a text tune into a note file of one code per slot, and byte offsets into line
 * and column for messages. TuneReadOf takes the notes by value, so it can split repeated ones in
 * place before laying them out in slots. The slots that did not fit then decide between a fault
 * and a cut tune.
 */
#include "exchange/text_tune.h"

#include <algorithm>
#include <string>
#include <utility>

#include "exchange/note_groups.h"
#include "exchange/tune_format.h"
#include "shell/workspace.h"

TextProblem ProblemAt(std::string_view text, size_t offset, std::string reason) {
  offset = std::min(offset, text.size());
  TextProblem problem{1, 1, std::move(reason)};
  size_t line_start = 0;
  for (size_t at = 0; at < offset; ++at) {
    if (text[at] == '\n') {
      ++problem.line;
      line_start = at + 1;
    }
  }
  // A character of UTF-8 is one lead byte and its continuation bytes (10xxxxxx).
  for (size_t at = line_start; at < offset; ++at) {
    // Counting lead bytes only makes "é=" with offset 2 report column 2, not 3.
    if ((static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) ++problem.column;
  }
  return problem;
}

std::vector<uint8_t> NoteFileOf(std::span<const TextNote> notes, int max_slots,
                                int64_t& lost_slot_count) {
  std::vector<uint8_t> slots;
  int64_t end_of_notes = 0;  // the end of the last note that is not a rest
  int64_t at = 0;
  for (const TextNote& note : notes) {
    at += note.slot_count;
    // The end moves only at a sounding note, so trailing rests never count as lost.
    if (note.code != kRestCode && note.slot_count > 0) end_of_notes = at;
    const int64_t room = max_slots - static_cast<int64_t>(slots.size());
    // The clamp stops the copying once the file is full, while the loop still runs on to measure
    // the whole tune.
    slots.insert(slots.end(), static_cast<size_t>(std::clamp<int64_t>(note.slot_count, 0, room)),
                 note.code);
  }
  // With room for 10 slots, notes of 8 and 4 and then a rest of 5 end at 12, so 2 are lost.
  lost_slot_count = std::max<int64_t>(0, end_of_notes - max_slots);
  return slots;
}

void SeparateRepeatedNotes(std::vector<TextNote>& notes) {
  std::vector<TextNote> separated;
  separated.reserve(notes.size());
  for (size_t at = 0; at < notes.size(); ++at) {
    const TextNote& note = notes[at];
    if (note.code != kRestCode && note.slot_count > 1 && at + 1 < notes.size() &&
        notes[at + 1].code == note.code) {
      // The two pieces add up to the old length, so later notes keep their slots: 3 and 2 of one
      // code become 2, a rest of 1, and 2.
      separated.push_back({note.code, note.slot_count - 1});
      separated.push_back({kRestCode, 1});
    } else {
      separated.push_back(note);
    }
  }
  notes = std::move(separated);
}

TuneRead TuneReadOf(std::vector<TextNote> notes, const TuneReadOptions& options) {
  if (!options.legato) SeparateRepeatedNotes(notes);
  TuneRead read;
  int64_t lost_slot_count = 0;
  read.notes = NoteFileOf(notes, kWorkspaceSize, lost_slot_count);
  if (lost_slot_count > 0 && !options.cut) {
    read.notes.clear();
    // The sum is the slot where the last sounding note ends.
    read.fault.reason = TooLongForANoteFile(kWorkspaceSize + lost_slot_count);
    return read;
  }
  read.ok = true;
  return read;
}
