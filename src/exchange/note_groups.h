#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the other music programs are given of a note file: its groups (runs of equal codes),
// each a note or a rest, one slot being 1/32 s.

// The highest code the speaker sounds: 122 (18794 Hz, timer divisor 63). From 123 (19945 Hz,
// divisor 59) on, the tone is above what the cone follows and is heard as silence, as is 143,
// the rest of a recording.
constexpr uint8_t kHighestAudibleCode = 122;
constexpr uint8_t kRestCode = 143;

struct NoteGroup {
  uint8_t code;  // kRestCode for a rest
  int first_slot;
  int slot_count;
  bool IsRest() const { return code == kRestCode; }
};

// The groups of `notes`, where every code above `highest_code` is silence and neighbouring
// silences make one rest. `dropped_count` counts the groups of audible codes above
// `highest_code` that became rests because the target format cannot hold them.
std::vector<NoteGroup> GroupsOf(std::span<const uint8_t> notes, uint8_t highest_code,
                                int& dropped_count);

// The notice of a writer that wrote `dropped_count` groups as silence because its format
// cannot hold them ("above MIDI note 127 (code 115)"); none when the count is 0.
void NoteDropped(std::vector<std::string>& notices, int dropped_count, std::string_view what);
