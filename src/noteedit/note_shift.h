#pragma once

// Shifting the tail of the performance to open or close a gap. Callers adjust NoteCount
// and check the capacity themselves.

// The notes at first..NoteCount move up by count positions, to first + count onward;
// the positions first..first + count - 1 keep their old notes.
void ShiftTailUp(int first, int count);

// The notes at first..NoteCount move down by count positions, to first - count onward.
void ShiftTailDown(int first, int count);
