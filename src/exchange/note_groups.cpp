/*
 * Turns slots into groups in one pass, silencing codes that the target format cannot hold, and
 * words the notice for the count of groups lost that way.
 */
#include "exchange/note_groups.h"

#include "sound/speaker_synth.h"

// The speaker's own limit, for the frequencies of codes 122 and 123.
static_assert(TimerDivisor(18794) >= kMinAudibleDivisor &&
              TimerDivisor(19945) < kMinAudibleDivisor);

std::vector<NoteGroup> GroupsOf(std::span<const uint8_t> notes, uint8_t highest_code,
                                int& dropped_count) {
  std::vector<NoteGroup> groups;
  dropped_count = 0;
  for (size_t slot = 0; slot < notes.size(); ++slot) {
    uint8_t code = notes[slot];
    bool starts_group = slot == 0 || notes[slot - 1] != code;
    if (code > highest_code) {
      // Counted by the codes as given, before they become rests: with a highest code of 115, the
      // slots 116 116 118 count as two dropped groups yet make one rest of three slots.
      if (starts_group && code <= kHighestAudibleCode) ++dropped_count;
      code = kRestCode;
    }
    if (!groups.empty() && groups.back().code == code && (code == kRestCode || !starts_group)) {
      ++groups.back().slot_count;
    } else {
      groups.push_back({code, static_cast<int>(slot), 1});
    }
  }
  return groups;
}

void NoteDropped(std::vector<std::string>& notices, int dropped_count, std::string_view what) {
  if (dropped_count == 0) return;
  notices.push_back(std::to_string(dropped_count) + (dropped_count == 1 ? " group " : " groups ") +
                    std::string(what) + " written as silence");
}
