#include "noteedit/cursor_keys.h"

#include "noteedit/editor_state.h"
#include "noteedit/modes.h"

// A single-note performance has no neighbour to compare with: 4 and 6 stay silent there,
// as they are whenever the cursor does not cross a group border.

void NoteLeft() {
  if (Cursor > 1) --Cursor;
  if (Cursor + 1 <= NoteCount && Note(Cursor + 1) != Note(Cursor)) ConfirmTone(Cursor);
}

void NoteRight() {
  if (Cursor < NoteCount) ++Cursor;
  if (Cursor - 1 >= 1 && Note(Cursor - 1) != Note(Cursor)) ConfirmTone(Cursor);
}

void GroupLeft() {
  Cursor = GroupBounds(Cursor).first;
  if (Cursor > 1) Cursor = GroupBounds(Cursor - 1).first;
  ConfirmTone(Cursor);
}

void GroupRight() {
  Cursor = GroupBounds(Cursor).last;
  if (Cursor < NoteCount) ++Cursor;
  ConfirmTone(Cursor);
}

void FirstNote() {
  Cursor = 1;
  ConfirmTone(Cursor);
}

void LastNote() {
  Cursor = NoteCount;
  ConfirmTone(Cursor);
}

void NextMode() {
  // The modes are numbered 1..4 in the order the key goes round them.
  CurrentEditMode = static_cast<EditMode>(static_cast<int>(CurrentEditMode) % 4 + 1);
}
