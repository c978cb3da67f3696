/*
 * Slides the tail in place, reading NoteCount as the count before the move.
 */
#include "noteedit/note_shift.h"

#include <algorithm>

#include "noteedit/editor_state.h"

void ShiftTailUp(int first, int count) {
  if (count <= 0 || first > NoteCount) return;
  uint8_t* begin = &Note(first);
  uint8_t* end = &Note(NoteCount) + 1;
  // Copies back to front, or overlapping notes would be overwritten before they move.
  std::copy_backward(begin, end, end + count);
}

void ShiftTailDown(int first, int count) {
  if (count <= 0 || first > NoteCount) return;
  uint8_t* begin = &Note(first);
  uint8_t* end = &Note(NoteCount) + 1;
  std::copy(begin, end, begin - count);
}
