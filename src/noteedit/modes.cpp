#include "noteedit/modes.h"

#include "noteedit/editor_state.h"
#include "platform/console.h"
#include "shell/workspace.h"
#include "timing/wait.h"

namespace {

constexpr uint16_t kConfirmToneMs = 62;

}  // namespace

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
  // The tone is a key command's own: it sounds now. The off carries the time the 62 ms end,
  // so the tone heard lasts them exactly even when the wake-up comes a little late.
  // A speaker that takes calls ahead of their time has the off at once: it need not wait
  // for the program to wake.
  SpeakerTone(FrequencyTable[Note(p)]);
  const int64_t start_ns = ClockNs();
  const int64_t end_ns = start_ns + kConfirmToneMs * int64_t{1'000'000};
  const bool ahead = SpeakerLeadNs() >= end_ns - start_ns;
  if (ahead) SpeakerOff(end_ns);
  WaitMs(kConfirmToneMs);
  if (!ahead) SpeakerOff(end_ns);
}
