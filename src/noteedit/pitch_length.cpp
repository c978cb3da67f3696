#include "noteedit/pitch_length.h"

#include "noteedit/block_commands.h"
#include "noteedit/editor_state.h"
#include "noteedit/file_commands.h"
#include "noteedit/modes.h"
#include "noteedit/note_shift.h"

namespace {

// Each note is limited on its own, so notes already at the limit stay while the others move.
void ShiftPitch(int step) {
  std::optional<Span> span = ModeSpan();
  if (!span) return;
  for (int p = span->first; p <= span->last; ++p) {
    if (step > 0 && Note(p) < kHighestNoteCode) ++Note(p);
    if (step < 0 && Note(p) > 0) --Note(p);
  }
  ConfirmTone(span->first);
}

// The marks follow the notes only while both are set; a single mark stays at its position.
// A deletion can leave such a mark past the last note, and setting the other mark then would
// make a block reaching beyond it, so the mark comes down to the last note, which keeps it on
// the note it stood on when that was the last one.
void KeepSingleMarkInRange() {
  if (BlockMarked()) return;
  if (BlockStart > NoteCount) BlockStart = NoteCount;
  if (BlockEnd > NoteCount) BlockEnd = NoteCount;
}

int GroupLength() {
  Span group = GroupBounds(Cursor);
  return group.last - group.first + 1;
}

void DeleteAll() {
  BlockStart = 0;
  BlockEnd = 0;
  NoteCount = 1;
  Cursor = 1;
  Note(1) = 0;
}

}  // namespace

void HalfToneUp() { ShiftPitch(+1); }
void HalfToneDown() { ShiftPitch(-1); }

void InsertAtCursor() {
  if (NoteCount >= kMaxNoteCount) return;
  if (BlockMarked()) {
    if (Cursor <= BlockStart) {
      ++BlockStart;
      ++BlockEnd;
    } else if (Cursor <= BlockEnd) {
      ++BlockEnd;
    }
  }
  ShiftTailUp(Cursor, 1);
  ++NoteCount;
}

void DeleteAtCursor() {
  // The last note never goes this way: NoteCount stays at least 1 and Cursor within it.
  if (Cursor >= NoteCount) return;
  if (BlockMarked()) {
    if (Cursor < BlockStart) {
      --BlockStart;
      --BlockEnd;
    } else if (Cursor < BlockEnd) {
      --BlockEnd;
    }
  }
  ShiftTailDown(Cursor + 1, 1);
  --NoteCount;
  KeepSingleMarkInRange();
}

void InsertByMode() {
  switch (CurrentEditMode) {
    case EditMode::Note:
      if (NoteCount < kMaxNoteCount) {
        InsertAtCursor();
        ConfirmTone(Cursor);
      }
      break;
    case EditMode::Group: {
      int n = GroupLength();
      for (int i = 0; i < n; ++i) {
        if (NoteCount < kMaxNoteCount) InsertAtCursor();
      }
      ConfirmTone(Cursor);
      break;
    }
    case EditMode::Block:
      CopyBlock();
      break;
    case EditMode::File:
      ReadFileIn();
      break;
  }
}

void DeleteByMode() {
  switch (CurrentEditMode) {
    case EditMode::Note:
      if (Cursor < NoteCount) {
        DeleteAtCursor();
        ConfirmTone(Cursor);
      }
      break;
    case EditMode::Group: {
      int n = GroupLength() / 2;
      if (n == 0) n = 1;
      for (int i = 0; i < n; ++i) {
        if (Cursor < NoteCount) DeleteAtCursor();
      }
      ConfirmTone(Cursor);
      break;
    }
    case EditMode::Block:
      DeleteBlock();
      break;
    case EditMode::File:
      DeleteAll();
      break;
  }
}
