#pragma once

#include <optional>

// Groups, the span each mode selects, and the short tone most commands end with.

struct Span {
  int first;
  int last;
};

// The group (NoteRun) that holds position p: scans that never look outside 1..NoteCount.
Span GroupBounds(int p);

// The positions the current mode selects: the note, its group, the block, or the file.
// None in block mode unless the block is marked.
std::optional<Span> ModeSpan();

// Sounds the note at p for 62 ms and stops the speaker. Codes 0..2 (18 Hz or less) are
// silent but take the time all the same.
void ConfirmTone(int p);
