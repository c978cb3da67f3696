#include "noteedit/block_commands.h"

#include <algorithm>
#include <utility>

#include "noteedit/editor_state.h"
#include "noteedit/modes.h"
#include "noteedit/note_shift.h"

namespace {

int BlockLength() { return BlockEnd - BlockStart + 1; }

bool CursorInBlock() { return BlockStart <= Cursor && Cursor <= BlockEnd; }

}  // namespace

void MarkBlockStart() {
  BlockStart = Cursor;
  if (BlockEnd != 0 && BlockEnd < BlockStart) std::swap(BlockStart, BlockEnd);
}

void MarkBlockEnd() {
  BlockEnd = Cursor;
  if (BlockStart != 0 && BlockEnd < BlockStart) std::swap(BlockStart, BlockEnd);
}

void Unmark() {
  BlockStart = 0;
  BlockEnd = 0;
}

void CursorToBlockStart() {
  if (BlockMarked()) Cursor = BlockStart;
}

void CursorToBlockEnd() {
  if (BlockMarked()) Cursor = BlockEnd;
}

void CopyBlock() {
  if (!BlockMarked()) return;
  // On the block's first note the copy simply goes in before it; further in it cannot.
  if (BlockStart < Cursor && Cursor <= BlockEnd) return;
  int n = BlockLength();
  if (n > kMaxNoteCount - NoteCount) return;
  ShiftTailUp(Cursor, n);
  // A block at or after the cursor has just moved up with the tail.
  int source = Cursor <= BlockStart ? BlockStart + n : BlockStart;
  std::copy_n(&Note(source), n, &Note(Cursor));
  NoteCount += n;
  BlockStart = Cursor;
  BlockEnd = Cursor + n - 1;
  ConfirmTone(Cursor);
}

void MoveBlock() {
  if (!BlockMarked() || CursorInBlock()) return;
  // Carried one position at a time, the block swaps with each note it passes, which adds up
  // to one rotation of the stretch it crosses: O(stretch) moves instead of n per position
  // (30000 notes over 30000 positions would be 9 x 10^8 byte moves).
  int n = BlockLength();
  if (Cursor < BlockStart) {
    std::rotate(&Note(Cursor), &Note(BlockStart), &Note(BlockEnd) + 1);
    BlockStart = Cursor;
    BlockEnd = Cursor + n - 1;
  } else if (BlockStart < Cursor) {
    // The block goes to start at the cursor, or stops with its last note on the last position.
    int distance = std::min(Cursor - BlockStart, NoteCount - BlockEnd);
    std::rotate(&Note(BlockStart), &Note(BlockEnd) + 1, &Note(BlockEnd + distance) + 1);
    BlockStart += distance;
    BlockEnd += distance;
  }
  ConfirmTone(Cursor);
}

void DeleteBlock() {
  if (!BlockMarked() || CursorInBlock()) return;
  int n = BlockLength();
  if (BlockEnd == NoteCount) {
    // The cursor lies before the block, so at least one note stays.
    NoteCount = BlockStart - 1;
    if (Cursor > NoteCount) Cursor = NoteCount;
  } else {
    ShiftTailDown(BlockEnd + 1, n);
    NoteCount -= n;
    if (Cursor > BlockEnd) Cursor -= n;
  }
  Unmark();
  ConfirmTone(Cursor);
}
