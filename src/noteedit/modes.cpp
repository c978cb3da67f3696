#include "noteedit/modes.h"

#include "noteedit/editor_state.h"
#include "platform/console.h"
#include "shell/workspace.h"
#include "timing/calibrated_wait.h"

Span GroupBounds(int p) {
  int first = p;
  while (first > 1 && Note(first - 1) == Note(first)) --first;
  int last = p;
  while (last < NoteCount && Note(last + 1) == Note(last)) ++last;
  return {first, last};
}

std::optional<Span> ModeSpan() {
  switch (CurrentEditMode) {
    case EditMode::Note:
      return Span{Cursor, Cursor};
    case EditMode::Group:
      return GroupBounds(Cursor);
    case EditMode::Block:
      if (!BlockMarked()) return std::nullopt;
      return Span{BlockStart, BlockEnd};
    case EditMode::File:
      return Span{1, NoteCount};
  }
  return std::nullopt;
}

void ConfirmTone(int p) {
  SpeakerTone(FrequencyTable[Note(p)]);
  WaitMs(62);
  SpeakerOff();
}
