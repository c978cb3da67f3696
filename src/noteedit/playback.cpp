#include "noteedit/playback.h"

#include <algorithm>

#include "noteedit/editor_state.h"
#include "noteedit/modes.h"
#include "platform/console.h"
#include "shell/slot_length.h"
#include "shell/workspace.h"
#include "timing/slot_schedule.h"

namespace {

// A wake-up this late still keeps the schedule: the speaker renders each call at its stamp
// plus its latency, so within the latency nothing is heard late. A speaker without latency
// sounds a late call as it comes; up to a quarter slot (a loaded machine's usual delays) it
// shortens that one slot and keeps the tempo, where a fresh start would shift all the rest.
// Later than that, the music pauses and goes on from where it was.
constexpr int64_t kLeastMaxLagNs = kPlaybackSlotNs / 4;

int64_t MaxLagNs() { return std::max(SpeakerLatencyNs(), kLeastMaxLagNs); }

// Every key read while the music plays becomes the key held; SPACE stops the music.
bool KeepPlaying() {
  if (KeyPressed()) KeyHeld = ReadKey();
  return KeyHeld != ' ';
}

}  // namespace

int PlayNotes(int first, int last, const std::function<bool(int next)>& go_on) {
  SlotSchedule schedule(kPlaybackSlotNs, MaxLagNs());
  // The notes are known ahead: a speaker that takes calls before their time gets each slot's
  // that far ahead, so the first sounds at once and the rest are in its buffer before they are
  // due. The slot of note n is n - first.
  const int64_t lead_ns = SpeakerLeadNs();
  int64_t slot_start_ns = schedule.SlotStart(0);
  int called = first;  // the first note whose call is still to be made
  bool off_called = false;
  const auto call_ahead = [&] {
    for (; called <= last && schedule.SlotStart(called - first) <= slot_start_ns + lead_ns;
         ++called) {
      // The speaker is not stopped between notes, so a group sounds as one tone, and a code
      // of 18 Hz or less lets the tone before it go on.
      SpeakerTone(FrequencyTable[Note(called)], schedule.SlotStart(called - first));
    }
    if (called > last && !off_called &&
        schedule.SlotStart(last + 1 - first) <= slot_start_ns + lead_ns) {
      SpeakerOff(schedule.SlotStart(last + 1 - first));
      off_called = true;
    }
  };
  int p = first;
  bool stopped = false;
  for (int64_t slot = 1; p <= last && !stopped; ++slot) {
    call_ahead();
    // The end of this slot is the start of the next.
    slot_start_ns = schedule.WaitForSlot(slot);
    ++p;
    stopped = !go_on(p);
  }
  // Played to its end, the music ends on time; stopped, it goes silent at once, and what the
  // speaker still held of it is dropped.
  if (stopped) {
    SpeakerOff(kSoundNow);
  } else if (!off_called) {
    SpeakerOff(slot_start_ns);
  }
  return p;
}

void PlayFromCursor() {
  // The key held is the ENTER that started this, so at least one note plays.
  Cursor = PlayNotes(Cursor, NoteCount, [](int) { return KeepPlaying(); });
  if (Cursor > NoteCount) Cursor = NoteCount;
  Cursor = GroupBounds(Cursor).first;
}

void PlayModeNotes() {
  std::optional<Span> span = ModeSpan();
  if (!span) return;
  KeyHeld = '!';  // anything but SPACE
  PlayNotes(span->first, span->last, [](int) { return KeepPlaying(); });
}
