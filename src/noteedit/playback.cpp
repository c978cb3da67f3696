#include "noteedit/playback.h"

#include "noteedit/editor_state.h"
#include "noteedit/modes.h"
#include "platform/console.h"
#include "shell/workspace.h"
#include "timing/calibrated_wait.h"

namespace {

// 31 ms of calibrated waiting plus the loop's own work: one speaker request and one key
// test per Slot, seldom a key read.
constexpr uint16_t kSlotWaitMs = 31;

// One Slot of a note. The speaker is not stopped between notes, so a group sounds as one
// tone, and a code of 18 Hz or less lets the tone before it go on.
void PlaySlot(int position) {
  SpeakerTone(FrequencyTable[Note(position)]);
  WaitMs(kSlotWaitMs);
}

void TakeKeyIfWaiting() {
  if (KeyPressed()) KeyHeld = ReadKey();
}

}  // namespace

void PlayFromCursor() {
  // The key held is the ENTER that started this, so at least one note plays.
  while (Cursor <= NoteCount && KeyHeld != ' ') {
    PlaySlot(Cursor);
    ++Cursor;
    TakeKeyIfWaiting();
  }
  SpeakerOff();
  if (Cursor > NoteCount) Cursor = NoteCount;
  Cursor = GroupBounds(Cursor).first;
}

void PlayModeNotes() {
  std::optional<Span> span = ModeSpan();
  if (!span) return;
  KeyHeld = '!';  // anything but SPACE, so that the loop starts
  for (int p = span->first; p <= span->last && KeyHeld != ' '; ++p) {
    PlaySlot(p);
    TakeKeyIfWaiting();
  }
  SpeakerOff();
}
